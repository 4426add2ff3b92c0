// The two C entry points of libApp.so, found by the engine with dlsym.
#include "app/shell/app.h"

extern "C" {

__attribute__((visibility("default"))) void* korvid_app_main(const glaze::EngineContext* context)
{
    return korvid::shell::appMain(context);
}

__attribute__((visibility("default"))) void korvid_app_destroy(void* app)
{
    korvid::shell::appDestroy(app);
}
}
