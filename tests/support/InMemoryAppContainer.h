#pragma once

// The application container's stored graph over one shared in-memory store container: each start()
// builds a new container over the same store and the same user-defaults file, as successive starts of
// the application over one library would. The clock is fixed and the chime only counts.

#include "App/AppContainer.h"
#include "Foundation/DateProvider.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/PersistenceController.h"
#include "ObjectStore/ModelContainer.h"
#include "Stores/UserDefaults.h"
#include "Study/PomodoroStore.h"
#include "TestValues.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tavrel::testing {

class CountingPomodoroChime final : public PomodoroChime {
public:
    void play(PomodoroPhase phase) override { played.push_back(phase); }
    std::vector<PomodoroPhase> played;
};

class InMemoryAppContainerFixture {
public:
    InMemoryAppContainerFixture() = default;

    [[nodiscard]] AppContainer::Environment environment()
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [defaults = userDefaults] { return defaults; };
        environment.dateProvider = clock;
        environment.makeChime = [chime = chime] { return std::shared_ptr<PomodoroChime>(chime); };
        return environment;
    }

    // A new container over the shared store; the previous one, if any, is closed first.
    AppContainer &start()
    {
        container.reset();
        container = AppContainer::inMemory(persistence, environment());
        return *container;
    }

    [[nodiscard]] store::ModelContext context() const { return persistence->container()->mainContext(); }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> userDefaults = UserDefaults::open(folder.filePath(QStringLiteral("defaults.json")));
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<CountingPomodoroChime> chime = std::make_shared<CountingPomodoroChime>();
    std::shared_ptr<PersistenceController> persistence =
        std::make_shared<PersistenceController>(true, std::nullopt, std::nullopt);
    std::unique_ptr<AppContainer> container;
};

} // namespace tavrel::testing
