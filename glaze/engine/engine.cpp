#include "glaze/engine/engine.h"

namespace glaze {

namespace {

// The UI view draws only what the app paints; everywhere else the video below shows through.
QWidget* makeTransparentView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("GlazeView"));
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setAutoFillBackground(false);
    return view;
}

}  // namespace

Engine::Engine(AppEntryPoints entry, PluginRegistry& plugins, const Clock& clock, std::int64_t engineIndex)
    : _entry(entry), _view(makeTransparentView())
{
    _context.rootView = _view;
    _context.messenger = &_pipe.app();
    _context.clock = &clock;
    _context.plugins = &plugins;
    _context.engineIndex = engineIndex;
}

Engine::~Engine()
{
    if (_app)
        _entry.destroy(std::exchange(_app, nullptr));
    // The view may already be gone with the host's window; otherwise it is still ours.
    if (_view && !_view->parent())
        delete _view;
}

bool Engine::run()
{
    if (_app || !_entry.main)
        return _app != nullptr;
    _app = _entry.main(&_context);
    return _app != nullptr;
}

}  // namespace glaze
