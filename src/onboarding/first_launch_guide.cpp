#include "onboarding/first_launch_guide.h"

#include <QHash>
#include <QHashFunctions>

namespace vl::onboarding {

size_t qHash(const FirstLaunchGuide::Shortcut& shortcut, size_t seed)
{
    return qHashMulti(seed, shortcut.title, shortcut.keys);
}

size_t qHash(const FirstLaunchGuide::Change& change, size_t seed)
{
    return qHashMulti(seed, change.title, change.detail, change.opensKeyboardShortcuts);
}

} // namespace vl::onboarding
