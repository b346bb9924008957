#pragma once

// The QML module "Tavrel.ViewModels": every type of this library that declares itself for QML
// (QML_ELEMENT), that is the view models and the application-wide objects the screens bind to. The
// build generates the module from those declarations; screens import it and receive the instances
// from the application container, since none of them can be created from QML.

namespace tavrel {

// Makes the module's types known to every QML engine of the process; call it before an engine first
// imports "Tavrel.ViewModels". Calling it again does nothing more.
void useViewModelsQmlModule();

} // namespace tavrel
