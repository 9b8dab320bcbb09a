/* Checks the behaviour of the Expat build that the library links, since every
 * patch level of Debian's Expat reports the same version:
 *   1. an unpaired UTF-16 surrogate is refused;
 *   2. (unless QUENZIL_PROBE_NO_TIMING) one 16 MiB token fed in 4096-byte
 *      pieces is parsed in linear time: an Expat that rescans the whole token
 *      on every piece needs minutes for it, a fixed one well under a second.
 * Prints what failed and exits non-zero; a watchdog ends a run that takes too
 * long instead of letting it hang the configure. */
#include <expat.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef QUENZIL_PROBE_NO_TIMING
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#endif

#if !defined(XML_UNICODE)
#error "the probe checks the UTF-16 build of Expat (XML_UNICODE)"
#endif

typedef char probe_static_assert_xml_char[sizeof(XML_Char) == 2 ? 1 : -1];

static int parse_chunks(const char* data, size_t size, size_t chunk) {
    XML_Parser parser = XML_ParserCreate(NULL);
    size_t offset = 0;
    int ok = 1;
    if (parser == NULL) return 0;
    do {
        size_t n = size - offset < chunk ? size - offset : chunk;
        int last = offset + n == size;
        if (XML_Parse(parser, data + offset, (int)n, last) != XML_STATUS_OK) {
            ok = 0;
            break;
        }
        offset += n;
    } while (offset < size);
    XML_ParserFree(parser);
    return ok;
}

/* <a>, a high surrogate followed by 'x' instead of a low one, </a>; UTF-16LE
 * with a byte order mark. */
static int refuses_unpaired_surrogate(void) {
    static const unsigned char doc[] = {0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, 0x00, 0xD8,
                                        'x',  0,    '<', 0, '/', 0, 'a', 0, '>',  0};
    return !parse_chunks((const char*)doc, sizeof doc, sizeof doc);
}

#ifndef QUENZIL_PROBE_NO_TIMING

/* Processor time, so that other load on a shared machine does not count. A
 * fixed Expat needs a small fraction of a second; the limit leaves a wide
 * margin. The wall-clock limit only keeps a starved run from hanging. */
enum { kTokenBytes = 16 << 20, kCpuLimitSeconds = 10, kWallLimitSeconds = 300 };

static void watchdog(int signal_number) {
    static const char cpu[] =
        "expat probe: one 16 MiB token fed in 4096-byte pieces needed more than 10 s of "
        "processor time (big tokens are reparsed quadratically)\n";
    static const char wall[] = "expat probe: no answer within 300 s\n";
    const char* message = signal_number == SIGVTALRM ? cpu : wall;
    size_t length = signal_number == SIGVTALRM ? sizeof cpu - 1 : sizeof wall - 1;
    if (write(STDOUT_FILENO, message, length) < 0) _exit(3);
    _exit(3);
}

static int parses_big_token(double* seconds) {
    static const char head[] = "<a><!--";
    static const char tail[] = "--></a>";
    const size_t size = sizeof head - 1 + kTokenBytes + sizeof tail - 1;
    char* doc = malloc(size);
    struct itimerval cpu_limit;
    struct timespec start, end;
    int ok;
    if (doc == NULL) return 0;
    memcpy(doc, head, sizeof head - 1);
    memset(doc + sizeof head - 1, 'x', kTokenBytes);
    memcpy(doc + sizeof head - 1 + kTokenBytes, tail, sizeof tail - 1);
    memset(&cpu_limit, 0, sizeof cpu_limit);
    cpu_limit.it_value.tv_sec = kCpuLimitSeconds;
    signal(SIGVTALRM, watchdog);
    signal(SIGALRM, watchdog);
    setitimer(ITIMER_VIRTUAL, &cpu_limit, NULL);
    alarm(kWallLimitSeconds);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    ok = parse_chunks(doc, size, 4096);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    alarm(0);
    free(doc);
    *seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    return ok;
}

#endif

int main(void) {
    int status = 0;
    setvbuf(stdout, NULL, _IONBF, 0);
#ifndef XML_UNICODE_WCHAR_T
    printf("expat probe: %s\n", XML_ExpatVersion());
#endif
    if (!refuses_unpaired_surrogate()) {
        printf("expat probe: an unpaired UTF-16 surrogate is accepted\n");
        status = 1;
    }
#ifndef QUENZIL_PROBE_NO_TIMING
    {
        double seconds = 0;
        if (!parses_big_token(&seconds)) {
            printf("expat probe: a well-formed document with one 16 MiB comment was refused\n");
            status = 1;
        } else {
            printf("expat probe: one 16 MiB token in 4096-byte pieces: %.3f s of processor time\n", seconds);
        }
    }
#endif
    return status;
}
