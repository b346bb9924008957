#pragma once

// The import flow's texts and preview over the browser's import controller: the preview sheet's
// figures and rows while a parsed file waits, with what the import leaves out, and the closing
// alert's title and sentence, which name the skipped items too.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class InterchangeImportController;
struct ImportPreview;
struct ImportSummary;

class ImportPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    // {isFolder, rootName, summaryRows: [{label, value}], decks: [{id, path, detail}],
    //  hasNameConflict, conflictText, warnings: [{identity, message, symbolName, isInfo}],
    //  skipped: [text], skippedHeader}; empty without a session.
    // Summary rows: the kind and name, "Decks" for a folder, "Cards" always, then the multiple-choice,
    // formula, image and skipped counts only when there are any. A deck's detail names every kind
    // of card it brings. At most `shownSkips` skipped items are listed, then how many more.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QString summaryMessage READ summaryMessage NOTIFY summaryChanged)
    // "Import complete", or with skipped items "Imported with skipped items".
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY summaryChanged)

public:
    explicit ImportPresentation(QObject *parent = nullptr);

    [[nodiscard]] InterchangeImportController *controller() const;
    void setController(InterchangeImportController *controller);
    [[nodiscard]] QVariantMap preview() const;
    [[nodiscard]] static QVariantMap previewMap(const ImportPreview &preview);
    [[nodiscard]] QString summaryMessage() const;
    [[nodiscard]] QString summaryTitle() const;
    // "Added “Biology” — 1 deck, 24 cards.", then with skipped items "1 skipped:" and a line each.
    [[nodiscard]] static QString summaryText(const ImportSummary &summary);
    [[nodiscard]] static QString summaryTitleText(const ImportSummary &summary);

    static constexpr qsizetype shownSkips = 50;
    static constexpr qsizetype shownSummarySkips = 5;

    // The chooser's file; an invalid address is the chooser's failure.
    Q_INVOKABLE void chooseFile(const QUrl &file);
    // "OK" of "Import complete".
    Q_INVOKABLE void clearSummary();

signals:
    void controllerChanged();
    void previewChanged();
    void summaryChanged();

private:
    [[nodiscard]] QObject *controllerObject() const;
    void setControllerObject(QObject *controller);

    QPointer<InterchangeImportController> m_controller;
};

} // namespace tavrel
