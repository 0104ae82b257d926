// The protocol's params read into the server's own types: positions, ranges, changes
// and the client's settings. A param that cannot be read throws invalid_params_error.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lsp/document.h"
#include "lsp/editor_features.h"

namespace tarnix::lsp::from_proto {

class invalid_params_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

const std::string& uri_of(const nlohmann::json& params);
// params.position, and params.range.
position position_of(const nlohmann::json& params);
range range_of(const nlohmann::json& params);
// A didOpen's or didChange's version, when it is an integer.
std::optional<std::int64_t> version_of(const nlohmann::json& text_document);

struct content_change {
    std::optional<range> replaced;  // none: the whole text
    const std::string* text = nullptr;
};

// A didChange's contentChanges, in order. The last change's text is `last_text` when
// the message came without it (the server took it out before parsing).
std::vector<content_change> content_changes(const nlohmann::json& params,
                                            const std::string* last_text);

// What the client chose, in initializationOptions or under "tarnix" in a
// didChangeConfiguration's settings: the same shape in both.
struct client_settings {
    check_settings checks;
    // Whether inlay hints may also say what each line fixed.
    bool value_hints = true;
};

struct read_settings {
    client_settings settings;
    std::vector<std::string> problems;  // what was ignored, and why, for the log
};

// `where` names the object in the problems it reports.
read_settings settings_of(const nlohmann::json& options, const std::string& where);

// Whether the client may be asked to fetch its inlay hints again
// (capabilities.workspace.inlayHint.refreshSupport).
bool refreshes_inlay_hints(const nlohmann::json& initialize_params);

// initializationOptions.lfLineEndsCommand: the client's command that sets a document's
// line ends to LF, which a CR LF fix runs instead of editing.
std::optional<std::string> line_ends_command_of(const nlohmann::json& options);

}  // namespace tarnix::lsp::from_proto
