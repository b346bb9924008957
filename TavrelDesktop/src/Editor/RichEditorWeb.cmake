# The web engine adapter of the rich editor and card reader pages, and their views. Included from
# TavrelDesktop/CMakeLists.txt after the QML module is declared; paths are relative to TavrelDesktop.

target_sources(tavrel_desktop PRIVATE
  src/Editor/EditorNavigationPolicy.cpp src/Editor/EditorNavigationPolicy.h
  src/Editor/EditorWebFactories.cpp src/Editor/EditorWebFactories.h
  src/Editor/EditorWebSchemeHandlers.cpp src/Editor/EditorWebSchemeHandlers.h
  src/Editor/EditorWebSchemes.cpp src/Editor/EditorWebSchemes.h
  src/Editor/PreparedEditorPage.cpp src/Editor/PreparedEditorPage.h
  src/Editor/WebEngineCardReaderPage.cpp src/Editor/WebEngineCardReaderPage.h
  src/Editor/WebEngineEditor.cpp src/Editor/WebEngineEditor.h
  src/Editor/WebEnginePageHost.cpp src/Editor/WebEnginePageHost.h)
# Public: the scheme handlers derive from the web engine's classes, and the tests reach them.
target_link_libraries(tavrel_desktop PUBLIC Qt6::WebEngineCore PRIVATE Qt6::WebEngineQuick Qt6::WebChannel)

# The pages are served from scripts/build-rich-editor's output in the source tree, or from
# share/tavrel/RichContentEditor beside an installed program.
set(TAVREL_RICH_EDITOR_BUILD_DIR "${PROJECT_SOURCE_DIR}/RichContentEditor/dist")
set_property(SOURCE src/Editor/EditorWebSchemes.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "TAVREL_RICH_EDITOR_BUILD_DIR=\"${TAVREL_RICH_EDITOR_BUILD_DIR}\"")
install(DIRECTORY "${TAVREL_RICH_EDITOR_BUILD_DIR}/" DESTINATION share/tavrel/RichContentEditor OPTIONAL
  PATTERN ".source-hash" EXCLUDE)

qt_target_qml_sources(tavrel_desktop
  QML_FILES
    qml/Editor/EditorWebView.qml
    qml/Editor/RichCardReaderView.qml
    qml/Editor/RichContentLoadingPlaceholder.qml
    qml/Editor/RichEditorView.qml
)
