#include "settings/sidebar/settings_navigation_history.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace vl::settings {

using core::SettingsSection;

// ---- history ------------------------------------------------------------------------------------

std::vector<SettingsSection> SettingsNavigationHistory::timeline() const
{
    std::vector<SettingsSection> pages = backStack;
    pages.push_back(selection);
    pages.insert(pages.end(), forwardStack.rbegin(), forwardStack.rend());
    return pages;
}

void SettingsNavigationHistory::select(const SettingsSection& section)
{
    if (section == selection) {
        chosenPage = selection.resolved();
        return;
    }
    backStack.push_back(selection);
    forwardStack.clear();
    selection = section;
    chosenPage = section.resolved();
}

void SettingsNavigationHistory::goBack()
{
    if (backStack.empty())
        return;
    forwardStack.push_back(selection);
    selection = backStack.back();
    backStack.pop_back();
    chosenPage = selection.resolved();
}

void SettingsNavigationHistory::goForward()
{
    if (forwardStack.empty())
        return;
    backStack.push_back(selection);
    selection = forwardStack.back();
    forwardStack.pop_back();
    chosenPage = selection.resolved();
}

void SettingsNavigationHistory::resolveUpdateAvailable()
{
    const std::vector<SettingsSection> pages = timeline();
    const bool hasUpdateEntry = std::any_of(pages.begin(), pages.end(), [](const SettingsSection& page) {
        return page == SettingsSection::updateAvailable();
    });
    if (!hasUpdateEntry)
        return;

    const size_t selectionIndex = backStack.size();
    std::vector<SettingsSection> merged;
    size_t survivor = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const SettingsSection resolved = pages[i].resolved();
        if (merged.empty() || !(merged.back() == resolved))
            merged.push_back(resolved);
        // The selection survives as itself or as the equal entry just before it that absorbed it.
        if (i == selectionIndex)
            survivor = merged.size() - 1;
    }

    backStack.assign(merged.begin(), merged.begin() + std::ptrdiff_t(survivor));
    selection = merged[survivor];
    forwardStack.assign(merged.rbegin(), merged.rend() - std::ptrdiff_t(survivor) - 1);
}

// ---- Escape -------------------------------------------------------------------------------------

namespace {

// X11's Lock modifier bit in the key event's native state.
constexpr quint32 x11LockMask = 0x2;

bool capsLockOf(const QKeyEvent& event)
{
    return QGuiApplication::platformName() == u"xcb" && (event.nativeModifiers() & x11LockMask) != 0;
}

// A text field that still holds text takes Escape for itself.
bool isEditedTextField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->text().isEmpty();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->document()->isEmpty();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->document()->isEmpty();
    return false;
}

// A window-modal dialog attached to the window: a sheet.
bool hasAttachedSheet(const QWidget* window)
{
    const auto children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal;
    });
}

} // namespace

SettingsEscapeCloser::SettingsEscapeCloser(QWidget* parent, Claims claims)
    : QWidget(parent)
    , m_claims(std::move(claims))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    qApp->installEventFilter(this);
}

SettingsEscapeCloser::~SettingsEscapeCloser()
{
    qApp->removeEventFilter(this);
}

QWidget* SettingsEscapeCloser::closingWindow() const
{
    return parentWidget() ? window() : nullptr;
}

SettingsEscapeCloser::Decision SettingsEscapeCloser::decideEscape(const QKeyEvent& event, const QObject* receiver,
                                                                  bool capsLock) const
{
    // Any held modifier, the keypad included, makes it another key.
    if (event.key() != Qt::Key_Escape || event.modifiers() != Qt::NoModifier || capsLock)
        return Decision::leave;

    QWidget* const own = closingWindow();
    const auto* target = qobject_cast<const QWidget*>(receiver);
    if (!own || !target || target->window() != own || QApplication::activeWindow() != own)
        return Decision::leave;
    if (hasAttachedSheet(own) || QApplication::activeModalWidget())
        return Decision::leave;
    if (m_claims.isKeyClaimed && m_claims.isKeyClaimed(event.key(), event.modifiers()))
        return Decision::leave;
    if (m_claims.isRecorderCapturing && m_claims.isRecorderCapturing())
        return Decision::leave;
    if (m_claims.isReplacementQuestionShown && m_claims.isReplacementQuestionShown())
        return Decision::dismiss;
    if (isEditedTextField(own->focusWidget()))
        return Decision::leave;
    return Decision::close;
}

bool SettingsEscapeCloser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    switch (decideEscape(key, watched, capsLockOf(key))) {
    case Decision::leave:
        return false;
    case Decision::dismiss:
        if (m_claims.dismissReplacementQuestions)
            m_claims.dismissReplacementQuestions();
        return true;
    case Decision::close:
        if (QWidget* own = closingWindow())
            own->close();
        return true;
    }
    return false;
}

} // namespace vl::settings
