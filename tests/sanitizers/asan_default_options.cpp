// The sanitizer runtime's defaults for every program of ours that runs libVLC under AddressSanitizer; options given
// in ASAN_OPTIONS are read after these.
// intercept_tls_get_addr=0: GCC 12's runtime records each dynamic TLS block (those of dlopen'ed libraries: libVLC's
// plug-ins and what they load) by guessing at a header that glibc no longer writes. When a block happens to start
// 16 bytes into a page, it reads the allocator's own chunk header as the block's start and size, and the leak
// check at exit then scans that made-up range and dies ("Tracer caught signal 11"), at random, after every test
// has passed. Without the interceptor the blocks are ordinary heap blocks, reached through the thread's own
// static TLS, which the check still scans.
// Weak, so that a test program with defaults of its own (which must then carry this option too) replaces it.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
