// Nothing is unloaded under the sanitizers. Releasing libVLC at exit unloads its plug-ins (and the libraries they
// brought) before the leak check: every stack frame inside an unloaded library then sends the symboliser through
// the process's whole module list again, which made the check of one program that played media take several
// minutes, and the blocks those libraries still held lost their owner and were reported as leaks.
extern "C" int dlclose(void*)
{
    return 0;
}
