#include "framework/capability_services.h"

#include "settings/settings_app_model.h"

namespace vl::app {

void CapabilitySettingsFace::adoptBy(QObject* page) const
{
    if (model)
        model->setParent(page);
    if (keyEventsOwner)
        keyEventsOwner->setParent(page);
}

} // namespace vl::app
