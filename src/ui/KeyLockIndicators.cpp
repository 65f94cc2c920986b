/*
 * Keeps three status bar labels in step with the lock keys by polling. A timer calls refresh,
 * which takes one KeyLockState from a process-wide probe and hands each field to its label. The
 * probe looks up its two X functions once, on the first query, and later queries reuse them. An
 * unknown state travels as an empty optional and ends up greyed, just like a key that is off.
 */
#include "KeyLockIndicators.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QLabel>
#include <QTimer>

#include <dlfcn.h>

namespace {

constexpr int kPollIntervalMs = 250;

// The X keyboard extension, reached at run time so that the program neither links nor
// needs X11 on a desktop without it.
class XkbIndicators {
public:
    static XkbIndicators& instance()
    {
        // Built on the first call, which must come after the QGuiApplication exists because the
        // constructor takes the display from it. A failed lookup is kept too and is not tried
        // again.
        static XkbIndicators probe;
        return probe;
    }

    [[nodiscard]] KeyLockState query() const
    {
        KeyLockState state;
        void* display = currentDisplay();
        if (display == nullptr || getNamedIndicator_ == nullptr)
            return state;
        state.caps = indicator(display, caps_);
        state.num = indicator(display, num_);
        state.scroll = indicator(display, scroll_);
        return state;
    }

private:
    using Atom = unsigned long;
    using InternAtom = Atom (*)(void* display, const char* name, int onlyIfExists);
    using GetNamedIndicator = int (*)(void* display, Atom name, int* index, int* state, void* map, int* real);

    XkbIndicators()
    {
        void* display = currentDisplay();
        if (display == nullptr)
            return;
        library_ = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library_ == nullptr)
            return;
        auto internAtom = reinterpret_cast<InternAtom>(::dlsym(library_, "XInternAtom"));
        getNamedIndicator_ = reinterpret_cast<GetNamedIndicator>(::dlsym(library_, "XkbGetNamedIndicator"));
        // query tests only getNamedIndicator_, so clearing it here covers a missing XInternAtom as
        // well.
        if (internAtom == nullptr || getNamedIndicator_ == nullptr) {
            getNamedIndicator_ = nullptr;
            return;
        }
        // The last argument 0 has the server create the atom if the name is new, so a later
        // keyboard map using that name still matches.
        caps_ = internAtom(display, "Caps Lock", 0);
        num_ = internAtom(display, "Num Lock", 0);
        scroll_ = internAtom(display, "Scroll Lock", 0);
    }

    static void* currentDisplay()
    {
#if QT_CONFIG(xcb)
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            return x11->display();
#endif
        return nullptr;
    }

    [[nodiscard]] std::optional<bool> indicator(void* display, Atom name) const
    {
        int on = 0;
        // A zero result means the keyboard has no indicator of this name, which is reported as
        // unknown, not as off.
        if (name == 0 || getNamedIndicator_(display, name, nullptr, &on, nullptr, nullptr) == 0)
            return std::nullopt;
        return on != 0;
    }

    // Stays open for the life of the process, since getNamedIndicator_ points into the library.
    void* library_ = nullptr;
    GetNamedIndicator getNamedIndicator_ = nullptr;
    Atom caps_ = 0;
    Atom num_ = 0;
    Atom scroll_ = 0;
};

QLabel* makePane(const QString& text, QWidget* parent)
{
    auto* pane = new QLabel(text, parent);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // A text 30 pixels wide gets a pane at least 42 wide.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 12);
    pane->setEnabled(false);
    return pane;
}

void show(QLabel* pane, std::optional<bool> on)
{
    pane->setEnabled(on.value_or(false));
}

} // namespace

KeyLockIndicators::KeyLockIndicators(QWidget* parent)
    : QObject(parent)
    , caps_(makePane(QStringLiteral("CAP"), parent))
    , num_(makePane(QStringLiteral("NUM"), parent))
    , scroll_(makePane(QStringLiteral("SCRL"), parent))
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &KeyLockIndicators::refresh);
    timer_->start(kPollIntervalMs);
    // Without this call the panes would stay grey until the first timeout, 250 ms later.
    refresh();
}

KeyLockState KeyLockIndicators::query()
{
    return XkbIndicators::instance().query();
}

void KeyLockIndicators::refresh()
{
    const KeyLockState state = query();
    show(caps_, state.caps);
    show(num_, state.num);
    show(scroll_, state.scroll);
}
