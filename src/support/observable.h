#pragma once

// Observable properties of QObject models: assign, compare, and emit the property's change
// signal only when the value really changed, so views and bindings do not redo work (or loop)
// on writes that change nothing. The field is updated before the signal is emitted, so slots
// that read the getter see the new value.
//
//   void setTitle(const QString& title) { support::setIfChanged(m_title, title, this, &Model::titleChanged); }
//
// The signal may take no argument or the new value (`void countChanged(int)`).
// Headers that declare QObject models include this one, so it stays readable by moc: no
// <concepts> (moc cannot parse it), plain type traits instead.
#include <functional>
#include <type_traits>
#include <utility>

namespace vl::support {

// Returns whether the value changed (and the signal was emitted). Values compare with ==, so a
// NaN always counts as a change.
template <class T, class U, class Sender, class Signal>
bool setIfChanged(T& field, U&& value, Sender* sender, Signal signal)
{
    static_assert(std::is_member_function_pointer_v<Signal>, "the signal is a member function of the sender");
    static_assert(std::is_assignable_v<T&, U&&>, "the value can be assigned to the field");
    if (field == value)
        return false;
    field = std::forward<U>(value);
    if constexpr (std::is_invocable_v<Signal, Sender*>)
        std::invoke(signal, sender);
    else
        std::invoke(signal, sender, std::as_const(field));
    return true;
}

} // namespace vl::support
