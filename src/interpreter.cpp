#include "interpreter.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "functions.h"

namespace tarnix {

namespace {

// The whole file; an interpreter_exception when it cannot be opened or read (a
// directory opens but cannot be read).
std::pmr::string read_file(const std::string& path, std::pmr::memory_resource* memory) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw interpreter_exception("Cannot open file: " + path);
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    struct stat status {};
    // The size is only a first guess: a file can grow while it is read.
    std::size_t expected = 0;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        expected = static_cast<std::size_t>(status.st_size);
    }
    std::pmr::string contents(memory);
    std::size_t length = 0;
    for (std::size_t room = std::max<std::size_t>(expected + 1, 1 << 16);; room *= 2) {
        contents.resize(room);
        length += std::fread(contents.data() + length, 1, room - length, file);
        if (length < room) {
            break;
        }
    }
    contents.resize(length);
    if (std::ferror(file) != 0) {
        throw interpreter_exception("Cannot open file: " + path);
    }
    return contents;
}

// Statements and variables take two to three times the script's size; starting the
// arena there saves growing it through many small blocks.
std::size_t first_arena_block(std::size_t script_size) {
    return std::max<std::size_t>(std::size_t{1} << 16, 2 * script_size);
}

bool same_word_ignoring_case(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upper_case_letter(word[i]) != keyword[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void abstract_interpreter::parse() {
    int line_number = 0;
    while (!is_end_of_script()) {
        const std::string_view line = do_get_next_line();
        ++line_number;
        statement_ptr parsed = do_parse_statement(line, line_number);
        do_append_new_statement(parsed);
    }
}

namespace {

// Blocks this large come straight from the system, where they can get huge pages.
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

void* large_page_memory::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes < huge_page) {
        return ::operator new (bytes, std::align_val_t{alignment});
    }
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(block, bytes, MADV_HUGEPAGE);  // only a hint; ignored where not supported
    return block;
}

void large_page_memory::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    if (bytes < huge_page) {
        ::operator delete (block, std::align_val_t{alignment});
    } else {
        munmap(block, bytes);
    }
}

interpreter::interpreter(const std::string& path)
    : script(read_file(path, &arena_memory)),
      arena(first_arena_block(script.size()), &arena_memory) {
    start_scan();
}

interpreter::interpreter(const script_text& text)
    : script(text.text, &arena_memory), arena(first_arena_block(script.size()), &arena_memory) {
    start_scan();
}

void interpreter::start_scan() {
    next_hash = script.find('#');
    find_next_stored_line();
}

void interpreter::find_next_stored_line() {
    has_next_stored_line = false;
    const std::string_view text = script;
    while (scan_position < text.size()) {
        const std::size_t newline = text.find('\n', scan_position);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(scan_position, end - scan_position);
        // One search for "#" serves every line up to the next one found.
        if (next_hash < scan_position) {
            next_hash = text.find('#', scan_position);
        }
        const bool holds_hash = next_hash < end;
        scan_position = end == text.size() ? end : end + 1;
        if (!line.empty() && !holds_hash) {
            next_stored_line = line;
            has_next_stored_line = true;
            return;
        }
    }
}

bool interpreter::is_end_of_script() const {
    return !has_pending_guarded_line && !has_next_stored_line;
}

std::string_view interpreter::do_get_next_line() {
    if (has_pending_guarded_line) {
        has_pending_guarded_line = false;
        current_guarded_line = std::move(pending_guarded_line);
        return current_guarded_line;
    }
    const std::string_view line = next_stored_line;
    find_next_stored_line();
    return line;
}

void interpreter::insert_guarded_line(std::string guarded_command) {
    pending_guarded_line = std::move(guarded_command);
    has_pending_guarded_line = true;
    in_check_command = true;
}

void interpreter::do_append_new_statement(statement_ptr& new_statement) {
    statements.push_back(std::move(new_statement));
}

struct interpreter::command_row {
    std::string_view keyword;
    bool may_be_guarded;
    statement_ptr (*build)(interpreter& self, std::string_view operand, int line_number);
};

const interpreter::command_row interpreter::command_table[] = {
    {"NUKE", true,
     [](interpreter& self, std::string_view, int line_number) -> statement_ptr {
         self.nuke_seen = true;
         return self.make<nuke>(line_number);
     }},
    {"FIRELN", true,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<fire>(line_number, self.variables, operand, true);
     }},
    {"FIRE", true,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<fire>(line_number, self.variables, operand, false);
     }},
    {"STUN", true,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<stun>(line_number, self.variables, operand);
     }},
    {"SIMPLE", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<var>(line_number, self.variables, operand, simple_type, self.arena);
     }},
    {"DECIMAL", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<var>(line_number, self.variables, operand, decimal_type, self.arena);
     }},
    {"TEXT", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<var>(line_number, self.variables, operand, text_type, self.arena);
     }},
    {"FORCE", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<force>(line_number, self.variables, operand);
     }},
    {"LABEL", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<label>(line_number, self.labels, operand);
     }},
    {"TELEPORT", true,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<teleport>(line_number, self.labels, operand);
     }},
    {"ENGAGE", true,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<engage>(line_number, self.variables, operand);
     }},
    {"CHECK", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         std::string guarded_command;
         auto made = self.make<check>(line_number, self.variables, operand, guarded_command,
                                      self.last_check_result);
         self.insert_guarded_line(std::move(guarded_command));
         return made;
     }},
    {"CHECKFAIL", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         std::string guarded_command;
         auto made =
             self.make<checkfail>(line_number, operand, guarded_command, self.last_check_result);
         self.insert_guarded_line(std::move(guarded_command));
         return made;
     }},
    {"LOOP", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<loop>(line_number, operand, self.loops, self.variables,
                                self.loop_counter);
     }},
    {"ENDLOOP", false,
     [](interpreter& self, std::string_view operand, int line_number) -> statement_ptr {
         return self.make<endloop>(line_number, operand, self.loops, self.loop_counter);
     }},
};

std::span<const interpreter::command_row* const> interpreter::rows_of_length(std::size_t length) {
    // Only a row whose keyword is as long as the word can match, so each line looks at
    // those alone, still in the order of the table.
    static const auto rows_by_length = [] {
        std::array<std::vector<const command_row*>, 10> rows;
        for (const command_row& row : command_table) {
            rows[row.keyword.size()].push_back(&row);
        }
        return rows;
    }();
    if (length >= rows_by_length.size()) {
        return {};
    }
    return rows_by_length[length];
}

statement_ptr interpreter::do_parse_statement(std::string_view line, int line_number) {
    const std::string_view command_line = trimmed(line);
    const std::string_view word = command_line.substr(0, command_line.find(' '));
    const std::string_view operand = trimmed(command_line.substr(word.size()));
    for (const command_row* row : rows_of_length(word.size())) {
        if ((row->may_be_guarded || !in_check_command) &&
            same_word_ignoring_case(word, row->keyword)) {
            // Rows that may not be guarded only match while the flag is already clear.
            in_check_command = false;
            return row->build(*this, operand, line_number);
        }
    }
    const std::string rejected =
        in_check_command ? "Illegal Command in CHECK(FAIL) statement " : "Illegal Command ";
    throw interpreter_exception(create_e_message(rejected + upper_case(word), line_number));
}

void interpreter::run() {
    if (!nuke_seen) {
        throw interpreter_exception("Error: unexpected end of script.  No NUKE statement.");
    }
    int index = 0;
    try {
        // The list does not change while it runs; locals spare reloading it after each call.
        const statement_ptr* const program = statements.data();
        const std::size_t count = statements.size();
        for (std::uint64_t steps_left = step_limit;
             static_cast<unsigned>(index) < count && steps_left > 0; --steps_left) {
            index = program[static_cast<std::size_t>(index)]->execute();
        }
    } catch (...) {
        printed_text().hand_on();  // what was printed before the failure stays printed
        throw;
    }
    printed_text().hand_on();
    std::cout << dashes << std::endl;
}

}  // namespace tarnix
