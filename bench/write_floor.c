/* The floor for a program that flushes every line: one write(2) of "tick\n"
 * per line, nothing else. Usage: write_floor [count], count 5000000 by default. */
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    long count = argc > 1 ? strtol(argv[1], NULL, 10) : 5000000;
    static const char line[] = "tick\n";
    const size_t size = sizeof line - 1;

    for (long i = 0; i < count; ++i)
        if (write(STDOUT_FILENO, line, size) != (ssize_t)size)
            return 1;
    return 0;
}
