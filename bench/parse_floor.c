/* The floor for the parse and checks workloads: a program that does only their work,
 * as tightly as plain C does it, for tarnix's time to be measured against.
 *
 *   parse_floor SCRIPT
 *
 * It reads the whole script, and for each line finds the command and its operands and
 * does what tarnix does with them: declares an int variable (SIMPLE), assigns a literal
 * (FORCE v = N), adds a literal to a variable (ENGAGE v = v + N), renders a variable
 * (FIRE v), prints a quoted text when a variable is below a literal
 * (CHECK (v < N) FIRE "y"), ends the line (FIRELN) and stops (NUKE). Names go into an
 * open-addressing table of 32-bit FNV-1a hashes, as tarnix's do. It prints what tarnix
 * prints, banner and closing dashes included, so that its output is checked as
 * tarnix's is. Any other line is refused: the floor knows these workloads only. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char dashes[] = "------------------------------\n";

struct entry {
    uint32_t offset, length; /* the name, in the script */
    int value;
};

struct table {
    uint32_t *slots; /* entry index + 1; 0 is empty */
    size_t mask;
    struct entry *entries;
    size_t count, room;
};

static const char *script;

static uint32_t hash_of(const char *name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ (unsigned char)name[i]) * 16777619u;
    return hash;
}

/* The slot of `name`, or the empty slot where it belongs. */
static uint32_t *locate(struct table *t, const char *name, size_t length)
{
    for (size_t i = hash_of(name, length) & t->mask;; i = (i + 1) & t->mask) {
        uint32_t *slot = &t->slots[i];
        if (*slot == 0)
            return slot;
        const struct entry *e = &t->entries[*slot - 1];
        if (e->length == length && memcmp(script + e->offset, name, length) == 0)
            return slot;
    }
}

static int *find(struct table *t, const char *name, size_t length)
{
    uint32_t *slot = locate(t, name, length);
    if (*slot == 0) {
        fprintf(stderr, "parse_floor: undeclared %.*s\n", (int)length, name);
        exit(1);
    }
    return &t->entries[*slot - 1].value;
}

/* Doubles the slots, which stay at most half full. */
static void grow(struct table *t)
{
    const size_t count = 2 * (t->mask + 1);
    free(t->slots);
    t->slots = calloc(count, sizeof *t->slots);
    t->mask = count - 1;
    for (size_t i = 0; i < t->count; ++i) {
        const struct entry *e = &t->entries[i];
        size_t j = hash_of(script + e->offset, e->length) & t->mask;
        while (t->slots[j] != 0)
            j = (j + 1) & t->mask;
        t->slots[j] = (uint32_t)(i + 1);
    }
}

static void declare(struct table *t, const char *name, size_t length)
{
    if (2 * (t->count + 1) > t->mask + 1)
        grow(t);
    uint32_t *slot = locate(t, name, length);
    if (*slot != 0)
        return;
    if (t->count == t->room) {
        t->room = t->room ? 2 * t->room : 1024;
        t->entries = realloc(t->entries, t->room * sizeof *t->entries);
    }
    t->entries[t->count] = (struct entry){(uint32_t)(name - script), (uint32_t)length, 0};
    *slot = (uint32_t)++t->count;
}

/* A literal of digits; `end` is left after it. */
static int number(const char *p, const char **end)
{
    int value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    *end = p;
    return value;
}

/* A name up to a blank, a ")" or the end of the line. */
static size_t name_length(const char *p, const char *line_end)
{
    const char *q = p;
    while (q < line_end && *q != ' ' && *q != ')')
        ++q;
    return (size_t)(q - p);
}

/* `value` in decimal at `out`; returns how many bytes. */
static size_t render(int value, char *out)
{
    char digits[12];
    size_t n = 0;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t written = 0;
    if (value < 0)
        out[written++] = '-';
    while (n > 0)
        out[written++] = digits[--n];
    return written;
}

static int starts(const char *line, size_t length, const char *word)
{
    const size_t n = strlen(word);
    return length >= n && memcmp(line, word, n) == 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: parse_floor SCRIPT\n", stderr);
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (file == NULL)
        return 1;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    rewind(file);
    char *bytes = malloc((size_t)size + 1);
    if (fread(bytes, 1, (size_t)size, file) != (size_t)size)
        return 1;
    fclose(file);
    bytes[size] = '\n';
    script = bytes;

    struct table variables = {calloc(16, sizeof(uint32_t)), 15, NULL, 0, 0};
    static char out[1 << 16];
    size_t used = 0;
    printf("%srunning script %s\n%s", dashes, argv[1], dashes);
    fflush(stdout);

    const char *end = bytes + size;
    for (const char *line = bytes; line < end;) {
        const char *line_end = memchr(line, '\n', (size_t)(end - line) + 1);
        const size_t length = (size_t)(line_end - line);
        const char *p;
        if (starts(line, length, "SIMPLE ")) {
            declare(&variables, line + 7, length - 7);
        } else if (starts(line, length, "FORCE ")) {
            const size_t n = name_length(line + 6, line_end);
            *find(&variables, line + 6, n) = number(line + 6 + n + 3, &p);
        } else if (starts(line, length, "ENGAGE ")) {
            const size_t n = name_length(line + 7, line_end);
            int *target = find(&variables, line + 7, n);
            const char *left = line + 7 + n + 3;
            const size_t m = name_length(left, line_end);
            *target = *find(&variables, left, m) + number(left + m + 3, &p);
        } else if (starts(line, length, "FIRELN")) {
            if (used == sizeof out) {
                fwrite(out, 1, used, stdout);
                used = 0;
            }
            out[used++] = '\n';
            fwrite(out, 1, used, stdout); /* a line is written at once, as tarnix does */
            used = 0;
        } else if (starts(line, length, "FIRE ")) {
            if (used > sizeof out - 16) {
                fwrite(out, 1, used, stdout);
                used = 0;
            }
            used += render(*find(&variables, line + 5, length - 5), out + used);
        } else if (starts(line, length, "CHECK (")) {
            const size_t n = name_length(line + 7, line_end);
            const int limit = number(line + 7 + n + 3, &p);
            /* p is at ")", then " FIRE \"y\"" */
            if (*find(&variables, line + 7, n) < limit) {
                if (used == sizeof out) {
                    fwrite(out, 1, used, stdout);
                    used = 0;
                }
                out[used++] = p[8];
            }
        } else if (starts(line, length, "NUKE")) {
            fwrite(out, 1, used, stdout);
            fputs(dashes, stdout);
            return 0;
        } else {
            fprintf(stderr, "parse_floor: a line of no workload: %.*s\n", (int)length, line);
            return 1;
        }
        line = line_end + 1;
    }
    return 1;
}
