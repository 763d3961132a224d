#include "platform/ui/linux/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace vl::platform {

void releaseFontConfigurationAtExit()
{
    // FcConfigSetCurrent frees the configuration it replaces, if one was loaded, and loads none.
    FcConfig* empty = FcConfigCreate();
    if (!empty)
        return;
    FcConfigSetCurrent(empty);
    // Fontconfig 2.14 holds a reference of its own to the current configuration; an older one
    // takes ours.
    if (FcGetVersion() >= 21400)
        FcConfigDestroy(empty);
}

} // namespace vl::platform
