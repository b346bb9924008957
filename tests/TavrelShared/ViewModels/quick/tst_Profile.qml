import QtQuick
import QtTest
import Tavrel.ViewModels

// The settings panel's profile driven the way the panel drives it.
TestCase {
    name: "Profile"

    property ProfileViewModel profile: null

    SignalSpy {
        id: goalSpy
        target: profile
        signalName: "dailyGoalChanged"
    }
    SignalSpy {
        id: messageSpy
        target: profile
        signalName: "persistenceErrorMessageChanged"
    }

    function init() {
        fixture.dailyGoalSavesFail = false
        profile = fixture.startProfile()
        goalSpy.clear()
        messageSpy.clear()
    }

    function cleanup() {
        profile = null
    }

    function test_a_goal_is_saved_within_one_to_five_hundred_data() {
        return [
            { tag: "900", wanted: 900, saved: 500 },
            { tag: "500", wanted: 500, saved: 500 },
            { tag: "120", wanted: 120, saved: 120 },
            { tag: "0", wanted: 0, saved: 1 },
        ]
    }

    function test_a_goal_is_saved_within_one_to_five_hundred(data) {
        profile.updateDailyGoal(data.wanted)
        compare(profile.dailyGoal.target, data.saved)
        compare(fixture.storedDailyGoal(), data.saved)
        compare(profile.persistenceErrorMessage, "")
    }

    function test_a_failing_goal_save_shows_the_message() {
        profile.updateDailyGoal(120)
        goalSpy.clear()

        fixture.dailyGoalSavesFail = true
        profile.updateDailyGoal(900)
        compare(profile.persistenceErrorMessage, "The daily goal could not be saved. Please try again.")
        compare(profile.dailyGoal.target, 120)
        compare(fixture.storedDailyGoal(), 120)
        compare(goalSpy.count, 0)
        compare(messageSpy.count, 1)

        fixture.dailyGoalSavesFail = false
        profile.updateDailyGoal(900)
        compare(profile.persistenceErrorMessage, "")
        compare(profile.dailyGoal.target, 500)
        compare(fixture.storedDailyGoal(), 500)
        compare(goalSpy.count, 1)
    }

    function test_the_display_name_is_stored_trimmed() {
        profile.updateDisplayName("  Ada Lovelace \n")
        compare(profile.displayName, "Ada Lovelace")
        compare(profile.profile.name, "Ada Lovelace")
        compare(fixture.storedDisplayName(), "Ada Lovelace")
    }
}
