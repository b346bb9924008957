/*
 * Supplies the organization name, application name and version as fixed literals, independent of
 * any settings.
 */
#include "Foundation/ApplicationInfo.h"

namespace tavrel {

QString ApplicationInfo::organizationName() { return QStringLiteral("Tavrel"); }
QString ApplicationInfo::applicationName() { return QStringLiteral("Tavrel"); }
QString ApplicationInfo::applicationVersion() { return QStringLiteral("0.1.0"); }

} // namespace tavrel
