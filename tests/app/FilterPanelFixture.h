#pragma once

// The main window over a test catalogue, shown and idle, for the tests of its filter panel, the
// dialogs that the panel opens and the map's link to the window: message boxes are recorded (the
// start-up prompt answered No), and the filter's change events and the queries that start are counted.
// A test may make the catalogue slow: its file queries then wait until the test lets them go.

#include "app/MainForm.h"
#include "tests/support/SpyDb.h"
#include "tests/support/TimeSettings.h"
#include "tests/support/app/MainFormWait.h"
#include "tests/support/app/TestApplicationContext.h"
#include "tests/support/qt/MessageBoxRecorder.h"
#include "tests/support/qt/PlainMessageBoxRecorder.h"
#include "toolkit/application/KeyState.h"
#include "toolkit/application/SynchronizationContextHost.h"
#include "toolkit/help/HelpFile.h"

#include <QApplication>
#include <QTest>
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace Ostrolux::Test
{

class VFilterPanelFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        HoldQueries(false);
        Form.reset();
        Detail::ResetHelpFileState();
    }

    // Puts the application's catalogue behind a spy whose file queries wait while HoldQueries(true)
    // is in force. Call before ShowForm.
    void MakeCatalogueSlow()
    {
        auto spy = std::make_shared<VSpyDb>(App.Context().Db);
        spy->SetHook(
            [this](std::string_view call)
            {
                if (call == "QueryDataFiles")
                    QueriesHeld.wait(true);
            });
        App.Context().Db = std::move(spy);
    }

    // From now on the file queries wait at the catalogue (true), or go on (false).
    void HoldQueries(bool hold)
    {
        QueriesHeld = hold;
        QueriesHeld.notify_all();
    }

    // Creates, shows and activates the window, waits for its first query to end, then starts counting.
    // The map view writes its own view into the filter while UseMapExtents is on, so unless withMap
    // it is detached and the filter follows the panel alone.
    void ShowForm(bool withMap = false)
    {
        Form = std::make_unique<TMainForm>();
        if (!withMap)
            Form->mapView->SetMainForm(nullptr);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        WaitIdle();
        FilterEvents.clear();
        QueriesStarted = 0;
        Subscriptions.push_back(Form->ViewModel.Filter.PropertyChangedEvent.Subscribe(
            [this](const FilterProperty& property) { FilterEvents.push_back(property); }));
        Subscriptions.push_back(Form->ViewModel.BusyChangedEvent.Subscribe(
            [this]
            {
                if (Form->ViewModel.IsQueryRunning)
                    ++QueriesStarted;
            }));
        Boxes.ClearCalls();
    }

    // Until the window is initialised and no query runs (the filter controls are enabled again).
    void WaitIdle() { ASSERT_TRUE(Ostrolux::Test::WaitUntilIdle(*Form)); }

    // The counts since the last call.
    void ResetCounts()
    {
        FilterEvents.clear();
        QueriesStarted = 0;
        Boxes.ClearCalls();
    }

    VScopedUserLocale Locale{MakeCUserLocale()};
    VTestApplicationContext App;
    VSynchronizationContextHost Host;
    VMessageBoxRecorder Boxes{IDNO};
    // The start-up's update check finds no updater and says so.
    VPlainMessageBoxRecorder PlainBoxes;
    VScopedKeyState Keys{[](int) { return false; }};
    std::unique_ptr<TMainForm> Form;
    std::vector<FilterProperty> FilterEvents;
    int QueriesStarted = 0;
    std::vector<VEventSubscription> Subscriptions;
    std::atomic<bool> QueriesHeld = false;
};

} // namespace Ostrolux::Test
