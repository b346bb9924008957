#pragma once

// What a review card's natively drawn blocks show beyond their text: a formula's display text from
// the Unicode formula renderer, and an image block's picture, decoded once and handed to Image items
// through the card image provider, with its drawn size.

#include <QByteArray>
#include <QObject>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <qqmlintegration.h>

namespace tavrel {

class ReviewFormulaText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latex READ latex WRITE setLatex NOTIFY latexChanged)
    // The rendered text, or the source as it stands when nothing could be rendered.
    Q_PROPERTY(QString displayText READ displayText NOTIFY latexChanged)
    // The renderer gave up and shows the source: drawn monospaced.
    Q_PROPERTY(bool isRawSource READ isRawSource NOTIFY latexChanged)

public:
    explicit ReviewFormulaText(QObject *parent = nullptr);

    [[nodiscard]] QString latex() const { return m_latex; }
    void setLatex(const QString &latex);
    [[nodiscard]] QString displayText() const { return m_displayText; }
    [[nodiscard]] bool isRawSource() const { return m_isRawSource; }

signals:
    void latexChanged();

private:
    QString m_latex;
    QString m_displayText;
    bool m_isRawSource = false;
};

class ReviewImageBlockPicture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY pictureChanged)
    // The bytes decoded as an image; else the block shows its placeholder.
    Q_PROPERTY(bool decodes READ decodes NOTIFY pictureChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY pictureChanged)

public:
    static constexpr double maximumHeight = 280;

    explicit ReviewImageBlockPicture(QObject *parent = nullptr);
    ~ReviewImageBlockPicture() override;

    [[nodiscard]] QByteArray data() const { return m_data; }
    void setData(const QByteArray &data);
    [[nodiscard]] bool decodes() const { return !m_key.isEmpty(); }
    [[nodiscard]] QUrl source() const;

    // The picture fitted into `width` and at most 280 high with its proportions kept; a small picture
    // is scaled up until it meets either bound. Nothing when it does not decode.
    [[nodiscard]] Q_INVOKABLE QSizeF fittedSize(double width) const;
    [[nodiscard]] static QSizeF fitted(QSizeF picture, double width);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void pictureChanged();

private:
    void decode();
    void drop();

    QByteArray m_data;
    QSizeF m_size;
    QString m_key;
    quint64 m_pictures = 0;
    // The engine's image provider is reachable once the item is complete.
    bool m_isComplete = false;
};

} // namespace tavrel
