#pragma once

#include <memory>

namespace glaze {

// The end of an owner that can go before its window (a page closed by Back, a part replaced on a reload, a part made
// on its own): a member of the owner, ended by its destructor or by end(). A coroutine of the owner keeps a watch()
// and asks it after each wait the window's scope does not end for it; a watch stays readable after its owner has
// gone. Work of an owner that lives exactly as long as its window, and waits through the window's scope, needs
// none of this: the scope ends it.
// GUI thread only, but for a Watch's copies: a report handed from another thread to the GUI thread may carry one.
class Lifetime final {
public:
    class Watch {
    public:
        [[nodiscard]] bool ended() const { return _mark.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const int> mark) : _mark(std::move(mark)) {}
        std::weak_ptr<const int> _mark;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    [[nodiscard]] Watch watch() const { return Watch(_mark); }
    [[nodiscard]] bool ended() const { return !_mark; }
    // Ends it early, before the owner's members go; the owner's destructor ends it anyway.
    void end() { _mark.reset(); }

private:
    std::shared_ptr<const int> _mark = std::make_shared<const int>(0);
};

}  // namespace glaze
