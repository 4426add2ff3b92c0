// libVLC's plug-ins are built without frame pointers, so the fast unwinder stops a leak's stack inside the plug-in,
// which is unloaded before the leak check and cannot be named. The slow unwinder reaches libVLC's module loader,
// which tests/sanitizers/lsan.supp names.
// Weak: a test with options of its own (tests/player/close_test.cpp) keeps them.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Nothing is unloaded under the sanitizers. Releasing libVLC at exit unloads its plug-ins before the leak check:
// every stack frame inside an unloaded library then sends the symboliser through the process's whole module list
// again, which made the check of one program that played media take several minutes, and the blocks those
// libraries still held lost their owner.
extern "C" int dlclose(void*)
{
    return 0;
}
