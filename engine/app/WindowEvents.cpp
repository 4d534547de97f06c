#include "engine/app/WindowEvents.h"

#include <algorithm>

namespace engine {

const char* WindowEventName(WindowEventKind kind) {
    switch (kind) {
        case WindowEventKind::Shown:
            return "shown";
        case WindowEventKind::Hidden:
            return "hidden";
        case WindowEventKind::Minimized:
            return "minimized";
        case WindowEventKind::Restored:
            return "restored";
        case WindowEventKind::FocusGained:
            return "focus gained";
        case WindowEventKind::FocusLost:
            return "focus lost";
        case WindowEventKind::Resized:
            return "resized";
        case WindowEventKind::CloseRequested:
            return "close requested";
    }
    return "?";
}

std::vector<WindowEvents::Entry>& WindowEvents::Entries() {
    static std::vector<Entry> entries;
    return entries;
}

int WindowEvents::Subscribe(Handler handler) {
    const int id = nextId_++;
    Entries().push_back({id, std::move(handler)});
    return id;
}

void WindowEvents::Unsubscribe(int id) {
    auto& e = Entries();
    // Cleared rather than erased: Raise may be walking the list right now.
    for (Entry& entry : e)
        if (entry.id == id) entry.handler = nullptr;
}

void WindowEvents::Raise(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::Shown:
            hidden_ = false;
            break;
        case WindowEventKind::Hidden:
            hidden_ = true;
            break;
        case WindowEventKind::Minimized:
            minimized_ = true;
            break;
        case WindowEventKind::Restored:
            minimized_ = false;
            break;
        case WindowEventKind::FocusGained:
            focused_ = true;
            break;
        case WindowEventKind::FocusLost:
            focused_ = false;
            break;
        default:
            break;
    }
    visible_ = !hidden_ && !minimized_;
    auto& entries = Entries();
    // Index loop over the entries present at the start: a handler may subscribe more, or raise
    // another event; entries are only compacted once the outermost Raise is done.
    ++raising_;
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!entries[i].handler) continue;
        Handler h = entries[i].handler;  // the handler may unsubscribe itself while it runs
        h(event);
    }
    if (--raising_ > 0) return;
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const Entry& en) { return !en.handler; }),
        entries.end());
}

}  // namespace engine
