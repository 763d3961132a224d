// Process entry. Until the application shell exists it registers the capability catalogue,
// which must happen before anything asks the catalogue, and exits.
#include "app/capability_descriptors.h"
#include "core/capability_catalog.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vl::core::CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    QTextStream(stdout) << "vellumet: registered " << vl::core::CapabilityCatalog::all().size() << " capabilities\n";
    return 0;
}
