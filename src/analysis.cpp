/*
 * Turns a script into per-line facts, execution counts and findings, and answers questions about
 * them by line, name and offset. analysis_builder listens while the interpreter parses and stores
 * the facts as byte offsets, not pointers, because the interpreter is gone when build returns. It
 * then has the commands counted and links variables, setters, labels and jumps. An error in the
 * script is recorded, and the facts gathered up to it stay usable. Last, find_traps_and_sort adds
 * the findings and puts them in order. The queries read the tables that build fills and change
 * nothing.
 */
#include "tarnix/analysis.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "error.h"
#include "findings.h"
#include "interpreter.h"
#include "large_array.h"
#include "name_table.h"
#include "padded_bytes.h"
#include "text.h"

namespace tarnix {

std::string_view severity_name(severity level) {
    switch (level) {
        case severity::error:
            return "error";
        case severity::warning:
            return "warning";
        case severity::note:
            return "note";
        case severity::hint:
            return "hint";
    }
    return {};
}

struct analysis::storage {
    explicit storage(std::string_view text) : declarations(text), labels(text) {}

    // In the platform's large blocks, which a million lines fill without a fault per page.
    large_array<line_facts> parsed;
    // "a\nb\n" gives 0, 2 and 4: a final newline starts one more, empty line.
    large_array<std::uint32_t> line_starts;         // by file line - 1
    large_array<std::uint32_t> first_fact_of_line;  // one more than the file lines
    padded_bytes file_bytes;  // the text, when the analysis read it from a file

    name_table<std::uint32_t> declarations;        // the ordinal of each variable's declaration
    name_table<std::uint32_t> labels;              // the index in `parsed` of each LABEL
    std::vector<std::uint32_t> declaration_facts;  // by ordinal, its index in `parsed`
    // The lines that set a variable (its declaration first), by declaration and then in
    // line order: those of ordinal d are setters[first_setter[d] .. first_setter[d + 1]).
    std::vector<std::uint32_t> setters;
    std::vector<std::uint32_t> first_setter;
};

// Defaulted here, where storage is a complete type, because these members may have to delete one.
analysis::analysis(analysis&&) noexcept = default;
analysis& analysis::operator=(analysis&&) noexcept = default;
analysis::~analysis() = default;

// Fills an analysis: the facts as the parse hands them over, then the first error and
// the execution counts, then the findings.
class analysis_builder : public line_listener {
  public:
    explicit analysis_builder(analysis& result) : result(result) {}

    // Analyses the caller's text, or the file at `path` when it is given.
    void build(const std::string* path);

    void on_line(const parse_facts& facts) override;

  private:
    std::optional<byte_span> span_in_script(std::string_view part) const;
    byte_span span_of(std::string_view part) const;
    void index_lines();
    void index_facts();
    void parse_and_count(interpreter& parsed);
    enum class error_stage { parse, no_nuke, run };
    void record_error(const interpreter_exception& error, const interpreter& parsed,
                      error_stage stage);

    analysis& result;
    std::string_view parsed_script;  // the interpreter's copy, which the facts view
};

std::optional<byte_span> analysis_builder::span_in_script(std::string_view part) const {
    // std::less_equal orders pointers into different objects too, which the built-in <= does not
    // promise; `part` may lie outside the script, as a rendered number does.
    const std::less_equal<const char*> at_most;
    if (part.data() == nullptr || !at_most(parsed_script.data(), part.data()) ||
        !at_most(part.data() + part.size(), parsed_script.data() + parsed_script.size())) {
        return std::nullopt;
    }
    // The copy holds the caller's bytes at the same offsets.
    const auto begin = static_cast<std::uint32_t>(part.data() - parsed_script.data());
    return byte_span{begin, begin + static_cast<std::uint32_t>(part.size())};
}

// For parts whose absence needs no telling: one outside the script becomes a default span. on_line
// asks span_in_script itself for the printed text, where the difference matters.
byte_span analysis_builder::span_of(std::string_view part) const {
    return span_in_script(part).value_or(byte_span{});
}

void analysis_builder::on_line(const parse_facts& facts) {
    result.store->parsed.push_back(line_facts{});
    line_facts& line = result.store->parsed[result.store->parsed.size() - 1];
    line.line_number = facts.line_number;
    line.file_line = facts.file_line;
    line.kind = facts.kind;
    line.guarded = facts.guarded;
    line.condition_held = facts.condition_held;
    line.guarded_runs = facts.guarded_runs;
    line.word = span_of(facts.word);
    line.operand = span_of(facts.operand);
    // A line without a name gets an empty span at its operand, so it still has a place in the
    // text.
    line.name = facts.name.data() == nullptr ? byte_span{line.operand.begin, line.operand.begin}
                                             : span_of(facts.name);
    if (facts.value) {
        if (const int* integer = std::get_if<int>(&*facts.value)) {
            line.value = *integer;
        } else if (const double* decimal = std::get_if<double>(&*facts.value)) {
            line.value = *decimal;
        } else {
            line.value = span_of(std::get<std::string_view>(*facts.value));
        }
    }
    if (facts.kind == command::fire || facts.kind == command::fireln) {
        if (const std::optional<byte_span> in_script = span_in_script(facts.printed)) {
            line.printed = *in_script;
        } else {
            // A number rendered while parsing: a few bytes, kept once.
            const auto begin = static_cast<std::uint32_t>(result.rendered.size());
            // If `rendered` holds "12" and "3.5" comes, the span is {2, 5}, counted in `rendered`
            // and not in the script; the flag tells printed() which of the two to read.
            result.rendered.append(facts.printed);
            line.printed = {begin, static_cast<std::uint32_t>(result.rendered.size())};
            line.printed_is_rendered = true;
        }
    }
    line.pause_seconds = facts.pause_seconds;
    line.loop_count = facts.loop_count;
    // For a TELEPORT whose label is found, index_facts replaces this once all labels are known.
    line.target_line = facts.target_line;
}

void analysis_builder::index_lines() {
    const std::string_view text = result.script;
    result.store->line_starts.push_back(0);
    for (std::size_t newline = text.find('\n'); newline != std::string_view::npos;
         newline = text.find('\n', newline + 1)) {
        result.store->line_starts.push_back(static_cast<std::uint32_t>(newline + 1));
    }
}

void analysis_builder::index_facts() {
    // first_fact_of_line[l] is the first fact on file line l or after it; facts come in
    // the order of their lines.
    const auto lines = static_cast<std::size_t>(result.file_line_count());
    large_array<std::uint32_t>& first = result.store->first_fact_of_line;
    first.resize_for_overwrite(lines + 2);
    std::size_t line = 0;
    for (std::size_t i = 0; i < result.store->parsed.size(); ++i) {
        for (const auto up_to = static_cast<std::size_t>(result.store->parsed[i].file_line);
             line <= up_to; ++line) {
            first[line] = static_cast<std::uint32_t>(i);
        }
    }
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(line), first.end(),
              static_cast<std::uint32_t>(result.store->parsed.size()));
    analysis::storage& names = *result.store;
    // Each line that sets a variable, with the ordinal of its declaration; then sorted
    // by declaration by counting, which keeps line order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> set_by;
    // A TELEPORT's label may stand on a later line.
    std::vector<std::uint32_t> teleports;
    // A script mostly names the variable that the line before it named.
    std::uint32_t last_ordinal = UINT32_MAX;
    const auto ordinal_of = [&](std::string_view name) -> const std::uint32_t* {
        // Compares with the last variable found before going to the table. The pointer returned
        // may be to last_ordinal itself, so callers must use it before the next lookup.
        if (last_ordinal != UINT32_MAX &&
            result.text_of(result.store->parsed[names.declaration_facts[last_ordinal]].name) ==
                name) {
            return &last_ordinal;
        }
        // What does not start with an ASCII letter, such as a number given as operand, is taken
        // for no name and not looked up.
        const std::uint32_t* found = name.empty() || !is_ascii_letter(name.front())
                                         ? nullptr
                                         : names.declarations.find(name);
        if (found != nullptr) {
            last_ordinal = *found;
        }
        return found;
    };
    // The name table fills during this same pass, so a line is linked only to a declaration that
    // comes before it.
    for (std::size_t i = 0; i < result.store->parsed.size(); ++i) {
        line_facts& facts = result.store->parsed[i];
        const std::string_view name = result.text_of(facts.name);
        const auto index = static_cast<std::uint32_t>(i);
        switch (facts.kind) {
            case command::simple:
            case command::decimal:
            case command::text:
                // The ordinal is the size before the push below, so declaration_facts[ordinal] is
                // this line.
                last_ordinal = static_cast<std::uint32_t>(names.declaration_facts.size());
                names.declarations.insert(name, last_ordinal);
                names.declaration_facts.push_back(index);
                set_by.emplace_back(last_ordinal, index);
                facts.variable = index;
                break;
            case command::force:
            case command::engage:
                if (const std::uint32_t* ordinal = ordinal_of(name)) {
                    set_by.emplace_back(*ordinal, index);
                    facts.variable = names.declaration_facts[*ordinal];
                }
                break;
            case command::fire:
            case command::fireln:
            case command::stun:
                // These lines only read the variable, so they are linked to it but don't join its
                // setters.
                if (const std::uint32_t* ordinal = ordinal_of(result.text_of(facts.operand))) {
                    facts.variable = names.declaration_facts[*ordinal];
                }
                break;
            case command::label:
                names.labels.insert(name, index);
                break;
            case command::teleport:
                teleports.push_back(index);
                break;
            default:
                break;
        }
    }
    names.first_setter.assign(names.declaration_facts.size() + 1, 0);
    for (const auto& [ordinal, index] : set_by) {
        // Each count goes one entry up, so that the running sum turns entry d into the number of
        // setters of all ordinals before d, which is where its range starts.
        ++names.first_setter[ordinal + 1];
    }
    for (std::size_t i = 1; i < names.first_setter.size(); ++i) {
        names.first_setter[i] += names.first_setter[i - 1];
    }
    names.setters.resize(set_by.size());
    // A copy of the starts that moves on as the ranges fill, leaving first_setter intact. From (0,
    // 0), (1, 1), (0, 2) as ordinal and index, first_setter is 0, 2, 3 and setters becomes 0, 2,
    // 1.
    std::vector<std::uint32_t> next(names.first_setter.begin(), names.first_setter.end() - 1);
    for (const auto& [ordinal, index] : set_by) {
        names.setters[next[ordinal]++] = index;
    }
    for (const std::uint32_t index : teleports) {
        line_facts& facts = result.store->parsed[index];
        if (const line_facts* target = result.label(result.text_of(facts.name))) {
            facts.target_line = target->line_number;
        }
    }
}

void analysis_builder::record_error(const interpreter_exception& error, const interpreter& parsed,
                                    error_stage stage) {
    script_error found{error.message(),
                       error.line_number(),
                       parsed.error_file_line(),
                       {},
                       stage == error_stage::run};
    if (stage == error_stage::run) {
        const line_facts* failing = result.command_numbered(error.line_number());
        if (failing != nullptr) {
            // From the command word to whichever ends later, since a command without an operand
            // may have an operand span that ends before its word does.
            found.span = {failing->word.begin, std::max(failing->word.end, failing->operand.end)};
        }
    } else if (const std::optional<byte_span> line = span_in_script(parsed.error_line_text());
               stage == error_stage::parse && line) {
        // The line without the blanks and the carriage return around it.
        std::string_view text = result.text_of(*line);
        // In a line of blanks find_first_not_of gives npos, which min turns into the line's
        // length. For two blanks, "FIRE x", a blank and "\r" at offset 20, begin is 2, end is 8
        // and the span is {22, 28}.
        const std::size_t begin = std::min(text.find_first_not_of(' '), text.size());
        std::size_t end = text.size();
        while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\r')) {
            --end;
        }
        found.span = {line->begin + static_cast<std::uint32_t>(begin),
                      line->begin + static_cast<std::uint32_t>(end)};
    } else {
        // A missing NUKE: the end of the file's last line.
        const std::string_view last = result.file_line_text(found.file_line);
        const std::uint32_t end =
            result.line_start(found.file_line) + static_cast<std::uint32_t>(last.size());
        found.span = {end, end};
    }
    result.first_error = std::move(found);
}

void analysis_builder::build(const std::string* path) {
    interpreter_options options;
    options.listener = this;
    std::optional<interpreter> source;
    if (path != nullptr) {
        source.emplace(interpreter::script_file{*path}, options);
        result.script = source->script();
    } else {
        if (result.script.size() >= UINT32_MAX) {
            // As the command line refuses it: offsets into a script are 32-bit.
            throw std::length_error("script larger than 4 GiB");
        }
        source.emplace(interpreter::script_text{result.script}, options);
    }
    interpreter& parsed = *source;
    parsed_script = parsed.script();
    // The order matters: on_line pushes into the store during the parse, and record_error needs
    // the line starts to place an error.
    result.store = std::make_unique<analysis::storage>(result.script);
    index_lines();
    result.store->parsed.reserve(result.store->line_starts.size());
    parse_and_count(parsed);
    index_facts();
    if (path != nullptr) {
        // The facts point into the file's bytes, which the analysis keeps.
        result.store->file_bytes = parsed.take_script();
    }
}

void analysis_builder::parse_and_count(interpreter& parsed) {
    try {
        parsed.parse();
    } catch (const interpreter_exception& error) {
        // After a parse error nothing is counted: `counted` is not set here, and the facts
        // gathered so far keep the `runs` they have.
        record_error(error, parsed, error_stage::parse);
        return;
    }
    std::vector<std::uint32_t> counts(result.store->parsed.size());
    try {
        // count_runs gives false when step_budget is used up, which is a result and not an error:
        // the counts so far are kept.
        result.ran_out = !parsed.count_runs(analysis::step_budget, counts);
        result.counted = true;
    } catch (const interpreter_exception& error) {
        // Without a NUKE nothing runs; otherwise the run failed where the counts stop.
        result.counted = parsed.nuke_seen();
        record_error(error, parsed, result.counted ? error_stage::run : error_stage::no_nuke);
    }
    // Also reached after a failed run, so the lines executed before the error show their counts.
    // counts[i] belongs to the fact at index i.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        result.store->parsed[i].runs = counts[i];
    }
}

// `script` views the caller's text without copying it, so that text must outlive the analysis.
analysis::analysis(std::string_view text, const analysis_options& options) : script(text) {
    analysis_builder(*this).build(nullptr);
    find_traps_and_sort(options);
}

analysis::analysis(const std::string& path, const analysis_options& options, from_file) {
    analysis_builder(*this).build(&path);
    find_traps_and_sort(options);
}

// A script with errors still gives an analysis, since parse_and_count catches them and
// record_error stores them; what is caught here comes from opening the file.
std::optional<analysis> analysis::of_file(const std::string& path,
                                          const analysis_options& options) {
    try {
        return analysis(path, options, from_file{});
    } catch (const interpreter_exception&) {
        return std::nullopt;  // "Cannot open file", as the command line says
    }
}

void analysis::find_traps_and_sort(const analysis_options& options) {
    if (first_error) {
        finding error;
        error.name = first_error->at_run_time ? "run-error" : "parse-error";
        error.message = first_error->message;
        error.file_line = first_error->file_line;
        error.span = first_error->span;
        found.push_back(std::move(error));
    }
    // The script's own error, if there is one, lies before this index and is kept out of the
    // sorting.
    const std::size_t traps = found.size();
    if (options.find_traps) {
        find_traps(*this, found);
    }
    // An error stays even when its name is disabled. Erasing may leave `found` shorter than
    // `traps`, which is why the partition below takes the smaller of the two.
    std::erase_if(found, [&options](const finding& each) {
        return each.level != severity::error &&
               std::find(options.disabled.begin(), options.disabled.end(), each.name) !=
                   options.disabled.end();
    });
    // The error's notes stay right after it; the rest go in the order of the text.
    const auto first_warning = std::stable_partition(
        found.begin() + static_cast<std::ptrdiff_t>(std::min(traps, found.size())), found.end(),
        [](const finding& each) { return each.level == severity::note && each.related; });
    // Stable, so findings that start at the same byte keep the order in which find_traps gave
    // them.
    std::stable_sort(first_warning, found.end(), [](const finding& a, const finding& b) {
        return a.span.begin < b.span.begin;
    });
}

std::span<const line_facts> analysis::facts() const {
    return {store->parsed.data(), store->parsed.size()};
}

int analysis::file_line_count() const {
    return static_cast<int>(store->line_starts.size());
}

std::span<const line_facts> analysis::facts_on(int file_line) const {
    if (file_line < 1 || file_line > file_line_count()) {
        return {};
    }
    const auto line = static_cast<std::size_t>(file_line);
    // The two entries bound the line's facts; they are equal, and the span empty, when it has
    // none.
    return facts().subspan(store->first_fact_of_line[line],
                           store->first_fact_of_line[line + 1] - store->first_fact_of_line[line]);
}

const line_facts* analysis::command_numbered(int line_number) const {
    if (line_number < 1 || static_cast<std::size_t>(line_number) > store->parsed.size()) {
        return nullptr;
    }
    return &store->parsed[static_cast<std::size_t>(line_number) - 1];
}

std::string_view analysis::printed(const line_facts& facts) const {
    if (facts.printed_is_rendered) {
        return std::string_view(rendered).substr(facts.printed.begin, facts.printed.size());
    }
    return text_of(facts.printed);
}

// Unchecked: `file_line` must lie between 1 and file_line_count().
std::uint32_t analysis::line_start(int file_line) const {
    return store->line_starts[static_cast<std::size_t>(file_line) - 1];
}

std::string_view analysis::file_line_text(int file_line) const {
    const std::uint32_t begin = line_start(file_line);
    const std::uint32_t end = file_line < file_line_count()
                                  ? store->line_starts[static_cast<std::size_t>(file_line)] - 1
                                  : static_cast<std::uint32_t>(script.size());
    return script.substr(begin, end - begin);
}

int analysis::file_line_of(std::uint32_t offset) const {
    const auto after =
        std::upper_bound(store->line_starts.begin(), store->line_starts.end(), offset);
    return static_cast<int>(after - store->line_starts.begin());
}

std::uint32_t analysis::runs_of_line(int file_line) const {
    const std::span<const line_facts> on_line = facts_on(file_line);
    return on_line.empty() ? 0 : on_line.front().runs;
}

// Goes by the order of lines in the file, not by the order of execution, so a jump is not
// followed.
std::optional<analysis::variable_state> analysis::variable_after(std::string_view name,
                                                                 int file_line) const {
    const std::uint32_t* ordinal = store->declarations.find(name);
    if (ordinal == nullptr) {
        return std::nullopt;
    }
    const auto first = store->setters.begin() + store->first_setter[*ordinal];
    const auto last = store->setters.begin() + store->first_setter[*ordinal + 1];
    const auto after = std::upper_bound(
        first, last, file_line,
        [this](int line, std::uint32_t each) { return line < store->parsed[each].file_line; });
    if (after == first) {
        return std::nullopt;
    }
    return variable_state{&store->parsed[store->declaration_facts[*ordinal]],
                          &store->parsed[*(after - 1)]};
}

// Null when the script declares no such name; the pointer goes into the store and lasts no longer
// than it.
const line_facts* analysis::declaration(std::string_view name) const {
    const std::uint32_t* ordinal = store->declarations.find(name);
    return ordinal == nullptr ? nullptr : &store->parsed[store->declaration_facts[*ordinal]];
}

const line_facts* analysis::label(std::string_view name) const {
    const std::uint32_t* found = store->labels.find(name);
    return found == nullptr ? nullptr : &store->parsed[*found];
}

}  // namespace tarnix
