// The session settings sheet's working copy: what it shows and what Done hands to the presenter.

#include "Review/ReviewSettingsForm.h"

#include "Study/StudySettingsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using tavrel::ReviewSettingsForm;
using tavrel::StudySessionSettings;

// Records what each save was handed; answers with `accepts`.
struct ReviewSettingsSaves {
    // Read at the moment of each save, so a test can flip it between two saves of the same form.
    bool accepts = true;
    std::vector<StudySessionSettings> handed;

    ReviewSettingsForm::Save function()
    {
        // Captures this, so the recorder has to stay in place and outlive the form; each test
        // declares it before the form for that reason.
        return [this](const StudySessionSettings &settings) {
            // Recorded before the answer is given, so refused attempts count in handed too.
            handed.push_back(settings);
            return accepts;
        };
    }
};

// An in-memory store that refuses to save while `refuses` is set, as a store that cannot write.
class ReviewSettingsRefusingStore final : public tavrel::StudySettingsStore {
public:
    [[nodiscard]] StudySessionSettings loadStudySettings() const override { return stored; }
    void saveStudySettings(const StudySessionSettings &settings) override
    {
        // Throws before the assignment, so a refused save leaves the earlier settings in stored.
        if (refuses)
            throw std::runtime_error("the store cannot write");
        stored = settings.normalized();
    }

    StudySessionSettings stored;
    bool refuses = false;
};

} // namespace

TEST(ReviewSettingsForm, OddLimitsOpenNormalisedShowTheirSizeAndSaveUnchangedUntilASizeIsPicked)
{
    struct Case {
        std::int64_t storedLimit;
        std::int64_t openedLimit;
        const char *shownSize;
    };
    // 3 opens as 5 and 2000 as 1000, while odd limits between those bounds stay as they are. The
    // label is the next size up, not the nearest: 30 shows "fifty" although twenty is closer, and
    // 200 is past fifty, so it shows "all".
    const Case cases[] = {{3, 5, "ten"}, {15, 15, "twenty"}, {30, 30, "fifty"}, {200, 200, "all"}, {2000, 1000, "all"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedLimit);
        StudySessionSettings settings;
        settings.maxCardsPerSession = c.storedLimit;
        ReviewSettingsSaves saves;
        ReviewSettingsForm form(settings, saves.function());
        EXPECT_EQ(form.working().maxCardsPerSession, c.openedLimit);
        EXPECT_EQ(form.sessionSizeText(), QString::fromLatin1(c.shownSize));
        ASSERT_TRUE(form.save());
        ASSERT_EQ(saves.handed.size(), 1u);
        // The label must not leak into the value: a stored 15 shows "twenty" but is handed on as
        // 15.
        EXPECT_EQ(saves.handed[0].maxCardsPerSession, c.openedLimit);
    }
}

TEST(ReviewSettingsForm, UncontrolledFieldsGoBackNormalisedAndPickedSizesWriteTheirLimit)
{
    // One value below the range and one above it: -3 comes back as 0 and 80 as 50.
    for (const auto &[stored, saved] : {std::pair{-3, 0}, std::pair{80, 50}}) {
        StudySessionSettings settings;
        settings.maxNewCardsPerSession = stored;
        settings.includeDueCards = false;
        ReviewSettingsSaves saves;
        ReviewSettingsForm form(settings, saves.function());
        ASSERT_TRUE(form.save());
        EXPECT_EQ(saves.handed.back().maxNewCardsPerSession, saved);
        EXPECT_FALSE(saves.handed.back().includeDueCards);
    }

    ReviewSettingsSaves saves;
    ReviewSettingsForm form(StudySessionSettings::defaultValue(), saves.function());
    // All picks go to one form, each replacing the limit before it. "fifty" has to stay last,
    // because the check after the loop expects its 50.
    for (const auto &[size, limit] : {std::pair{"all", 1000}, std::pair{"ten", 10}, std::pair{"fifty", 50}}) {
        form.setSessionSize(QString::fromLatin1(size));
        ASSERT_TRUE(form.save());
        EXPECT_EQ(saves.handed.back().maxCardsPerSession, limit) << size;
    }
    // An unknown size name is ignored and leaves the last picked limit standing.
    form.setSessionSize(QStringLiteral("dozens"));
    EXPECT_EQ(form.working().maxCardsPerSession, 50);
}

TEST(ReviewSettingsForm, CardTypesToggleFreelyAndAnEmptySelectionIsSaved)
{
    ReviewSettingsSaves saves;
    ReviewSettingsForm form(StudySessionSettings::defaultValue(), saves.function());
    QSignalSpy changes(&form, &ReviewSettingsForm::workingChanged);
    // The count of 4 further down relies on all four types starting switched off; one already on
    // by default would give 3.
    for (const char *type : {"basic", "typedAnswer", "multipleChoice", "cloze"})
        form.setCardTypeSelected(QString::fromLatin1(type), true);
    EXPECT_EQ(form.selectedCardTypes().size(), 4);
    EXPECT_TRUE(form.isCardTypeSelected(QStringLiteral("cloze")));
    form.setCardTypeSelected(QStringLiteral("cloze"), true);
    EXPECT_EQ(changes.count(), 4) << "switching on a type that is on changes nothing";
    for (const char *type : {"basic", "typedAnswer", "multipleChoice", "cloze"})
        form.setCardTypeSelected(QString::fromLatin1(type), false);
    // An empty selection is neither refused nor replaced by a default.
    ASSERT_TRUE(form.save());
    EXPECT_TRUE(saves.handed.back().selectedCardTypes.empty());
}

TEST(ReviewSettingsForm, TheRepeatToggleShowsOnlyInPracticeAndKeepsItsValueWhileHidden)
{
    StudySessionSettings settings;
    // Set while the default preset hides the toggle, so the later checks can tell a hidden value
    // from a cleared one.
    settings.repeatIncorrect = true;
    ReviewSettingsSaves saves;
    ReviewSettingsForm form(settings, saves.function());
    EXPECT_FALSE(form.showsRepeatIncorrect());
    EXPECT_EQ(form.presetSummary(), QStringLiteral("Updates card progress and FSRS schedule."));

    form.setPreset(QStringLiteral("practice"));
    EXPECT_TRUE(form.showsRepeatIncorrect());
    EXPECT_TRUE(form.repeatIncorrect());
    EXPECT_EQ(form.presetSummary(), QStringLiteral("Immediate feedback. Does not affect progress or schedule."));

    // Leaving practice hides the toggle again, yet the save below still carries repeatIncorrect as
    // true.
    form.setPreset(QStringLiteral("test"));
    EXPECT_FALSE(form.showsRepeatIncorrect());
    ASSERT_TRUE(form.save());
    EXPECT_EQ(saves.handed.back().preset, tavrel::StudyPreset::test);
    EXPECT_TRUE(saves.handed.back().repeatIncorrect);
}

TEST(ReviewSettingsForm, FailedSavesShowOneSentenceAndKeepTheEditsForAnotherTry)
{
    ReviewSettingsSaves saves;
    saves.accepts = false;
    ReviewSettingsForm form(StudySessionSettings::defaultValue(), saves.function());
    QSignalSpy messages(&form, &ReviewSettingsForm::persistenceErrorMessageChanged);
    form.setCardOrder(QStringLiteral("random"));

    EXPECT_FALSE(form.save());
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.persistenceErrorMessage(), QStringLiteral("The session settings could not be saved. Please try again."));
    // The second failure sets the same sentence, so no second signal is sent. Clearing the message
    // at the start of each save would raise this count.
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(form.cardOrderText(), QStringLiteral("random"));

    saves.accepts = true;
    EXPECT_TRUE(form.save());
    // Two refused attempts and the accepted one.
    ASSERT_EQ(saves.handed.size(), 3u);
    EXPECT_EQ(saves.handed[0], saves.handed[2]) << "the retry hands on the same values";
}

TEST(ReviewSettingsForm, TheDeckPagesFormStoresIntoTheStudySettingsStoreAndReportsItsFailures)
{
    // Shared with the factory, so the test can switch refuses and read stored while the form is in
    // use.
    auto store = std::make_shared<ReviewSettingsRefusingStore>();
    store->stored.maxCardsPerSession = 50;
    const tavrel::ReviewSettingsFormFactory factory(store);

    const auto form = factory.makeForStore();
    EXPECT_EQ(form->sessionSizeText(), QStringLiteral("fifty"));
    form->setPreset(QStringLiteral("practice"));
    store->refuses = true;
    // The store's exception must reach the caller as false; if it escaped save, the test would
    // fail here.
    EXPECT_FALSE(form->save());
    EXPECT_EQ(store->stored.preset, tavrel::StudyPreset::study);

    store->refuses = false;
    // The preset is not picked again: the form kept "practice" through the failed save.
    EXPECT_TRUE(form->save());
    EXPECT_EQ(store->stored.preset, tavrel::StudyPreset::practice);
    // Without a session there is no form, and the caller gets null.
    EXPECT_EQ(factory.makeForSession(nullptr), nullptr);
}
