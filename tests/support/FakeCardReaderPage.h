#pragma once

// An in-memory reader page for card reader tests: records the scripts a reader runs and lets the
// test answer them, post page messages and end the page's process.

#include "Editor/CardReaderPageTransport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tavrel::testing_support {

struct FakeCardReaderPageState {
    bool bundlePresent = true;
    bool alive = true;
    int loads = 0;
    CardReaderPageListener *listener = nullptr;
    std::vector<QString> scripts;
    std::vector<CardReaderPageTransport::ScriptResult> answers;
    // The item a reader's view lays out as the page's web view; none by default.
    QObject *webView = nullptr;

    // The side (JSON) and theme a render script passes to the page.
    [[nodiscard]] static std::pair<nlohmann::json, std::string> renderArguments(const QString &script)
    {
        const qsizetype start = script.indexOf(QStringLiteral("})(")) + 3;
        const qsizetype end = script.indexOf(QStringLiteral(");\n} catch"));
        const nlohmann::json arguments = nlohmann::json::parse("[" + script.mid(start, end - start).toStdString() + "]");
        return {arguments.at(0), arguments.at(1).get<std::string>()};
    }
    [[nodiscard]] std::vector<std::string> renderedThemes() const
    {
        std::vector<std::string> themes;
        for (const QString &script : scripts)
            themes.push_back(renderArguments(script).second);
        return themes;
    }

    void post(const nlohmann::json &body) const
    {
        listener->receiveFromPage(QJsonDocument::fromJson(QByteArray::fromStdString(body.dump())).object());
    }
    void postValue(const QJsonValue &body) const { listener->receiveFromPage(body); }
    void ready() const { post({{"type", "ready"}}); }
    // Answers the render script at `index` with a JSON value, or as a failed call.
    void answer(std::size_t index, std::optional<QJsonValue> value) const { answers.at(index)(std::move(value)); }
};

class FakeCardReaderPage final : public CardReaderPageTransport {
public:
    explicit FakeCardReaderPage(std::shared_ptr<FakeCardReaderPageState> state) : m_state(std::move(state)) {}
    ~FakeCardReaderPage() override = default;

    void setListener(CardReaderPageListener *listener) override { m_state->listener = listener; }
    bool loadReaderPage() override
    {
        ++m_state->loads;
        return m_state->bundlePresent;
    }
    bool isPageAlive() const override { return m_state->alive; }
    void runScript(const QString &script, ScriptResult onResult) override
    {
        m_state->scripts.push_back(script);
        m_state->answers.push_back(std::move(onResult));
    }
    QObject *webView() const override { return m_state->webView; }

private:
    std::shared_ptr<FakeCardReaderPageState> m_state;
};

} // namespace tavrel::testing_support
