#pragma once

#include <QString>

namespace tavrel {

// Names the process registers with Qt, so settings and the library folder land in one place.
struct ApplicationInfo {
    static QString organizationName();
    static QString applicationName();
    static QString applicationVersion();
};

} // namespace tavrel
