/*
 * Drives a preset bar built directly on a processor's preset manager, with no editor, through
 * clicks, hovers, menu results and the save dialog. Each test checks the manager, the state tree's
 * preset properties, the files in the preset folder and the name, category and modified mark the
 * bar shows. Menu choices are fed straight into menuResult as item ids: for presets the id is the
 * entry index plus one, and commands use the bar's named constants. By default the fixture
 * replaces the bar's folder opener with a recorder of the paths it receives. The bar's poll
 * refreshes what it shows from the manager.
 */
#include "PresetBarTestSupport.h"
#include "PresetTestSupport.h"

#include "presets/PresetBar.h"

#include <memory>

namespace
{
using presettest::PresetFolderTest;
using presettest::presetFolder;
using vorn::PresetBar;
using vorn::PresetBarTestAccess;

class PresetBarUse : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        processor = std::make_unique<VornClampAudioProcessor>();
        makeBar();
    }

    void TearDown() override
    {
        bar.reset();
        processor.reset();
        PresetFolderTest::TearDown();
    }

    // With recordFolders false the bar keeps its own folder launcher, which the last test needs.
    // Otherwise every path handed to openFolder is appended to opened.
    void makeBar (bool recordFolders = true)
    {
        bar = std::make_unique<PresetBar> (processor->presets);
        if (recordFolders)
            bar->openFolder = [this] (const juce::File& f) { opened.add (f.getFullPathName()); };
    }

    vorn::PresetManager& presets() { return processor->presets; }
    int numEntries() { return (int) presets().entries.size(); }
    // Indexes entries directly with currentIndex, so it is only meaningful while that index is
    // valid.
    juce::String currentName() { return presets().entries[(size_t) presets().currentIndex].name; }
    juce::var stateProperty (const char* id) { return processor->apvts.state.getProperty (id); }

    void saveUserPresets (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            presets().saveUser (name);
    }

    // The save dialog as a user meets it: type into its field, then press a key.
    void typeAndPress (const juce::String& typed, juce::KeyPress key, bool replaceText = true)
    {
        ASSERT_NE (bar->saveDialog, nullptr);
        auto* field = bar->saveDialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        if (replaceText)
            field->selectAll();
        for (auto c : typed)
            field->keyPressed (juce::KeyPress (0, {}, c));

        auto* peer = bar->saveDialog->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        ASSERT_TRUE (bartest::pumpUntil ([this] { return bar->saveDialog == nullptr; }));
    }

    std::unique_ptr<VornClampAudioProcessor> processor;
    std::unique_ptr<PresetBar> bar;
    juce::StringArray opened;
};

TEST_F (PresetBarUse, ArrowsStepThroughTheListAndWrapAround)
{
    bartest::GestureCounter host (*processor);

    // One step forward from Init gives index 1. The load runs inside host gestures with matching
    // begins and ends, and the state tree's presetName follows.
    bartest::click (*bar, bar->nextZone);
    EXPECT_EQ (presets().currentIndex, 1);
    EXPECT_EQ (bar->shownName, presets().entries[1].name);
    EXPECT_GT (host.begins, 0);
    EXPECT_EQ (host.begins, host.ends);
    EXPECT_EQ (stateProperty ("presetName").toString(), presets().entries[1].name);

    bartest::click (*bar, bar->prevZone);
    // From 1 back to 0, then back from Init to index 30, the last of the 31 factory entries while
    // no user preset exists.
    bartest::click (*bar, bar->prevZone);
    EXPECT_EQ (presets().currentIndex, 30) << "back from Init wraps to the last factory preset";

    bartest::click (*bar, bar->nextZone);
    EXPECT_EQ (presets().currentIndex, 0) << "on from the last entry wraps to Init";

    // User presets follow the factory ones, so back from Init now reaches the last user entry:
    // "Beta", which comes after "Alpha".
    saveUserPresets ({ "Alpha", "Beta" });
    presets().load (0);
    bartest::click (*bar, bar->prevZone);
    EXPECT_EQ (currentName(), "Beta") << "back from Init wraps to the last user preset";
    EXPECT_EQ (bar->shownCategory, "User");
    bartest::click (*bar, bar->nextZone);
    EXPECT_EQ (presets().currentIndex, 0);
}

TEST_F (PresetBarUse, PressReleasedElsewhereOnlyPolls)
{
    // The index is set directly, without a load, so only a poll can bring the shown name to entry
    // 3.
    presets().currentIndex = 3; // the next poll must pick this up
    // A press on the save zone released over the name zone must trigger neither: no dialog, no
    // menu, and the pressed zone is cleared. The release still polls.
    bartest::pressAndRelease (*bar, bar->saveZone.getCentre().toFloat(), bar->nameZone.getCentre().toFloat());

    EXPECT_EQ (bar->saveDialog, nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (bar->pressedZone, PresetBar::noZone);
    EXPECT_EQ (bar->shownName, presets().entries[3].name);

    // The release at (5, 5) lies outside the prev arrow, so no step happens and the index stays 3.
    bartest::pressAndRelease (*bar, bar->prevZone.getCentre().toFloat(), { 5.0f, 5.0f });
    EXPECT_EQ (presets().currentIndex, 3);
}

TEST_F (PresetBarUse, HoverFollowsTheZonesAndClearsOnExit)
{
    bartest::hover (*bar, bar->saveZone.getCentre().toFloat());
    EXPECT_EQ (bar->hoverZone, PresetBar::saveButton);
    bartest::hover (*bar, bar->nameZone.getTopLeft().toFloat());
    EXPECT_EQ (bar->hoverZone, PresetBar::namePill);
    bartest::hover (*bar, bar->nameZone.getBottomRight().toFloat());
    // Rectangle containment excludes the right and bottom edges, so the name zone's top-left
    // corner hits the pill and its bottom-right corner hits nothing.
    EXPECT_EQ (bar->hoverZone, PresetBar::noZone) << "right and bottom edges lie outside";
    bartest::hover (*bar, bar->nextZone.getCentre().toFloat());
    // mouseExit clears the hover left over from the next arrow.
    bar->mouseExit (bartest::mouseAt (*bar, {}, false));
    EXPECT_EQ (bar->hoverZone, PresetBar::noZone);
}

TEST_F (PresetBarUse, NamePillOpensTheMenu)
{
    bartest::click (*bar, bar->nameZone);
    // A true result here shows a menu was open; the same call also closes it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

// Flattened view of one menu item, so tests can compare plain fields. subMenu records only whether
// the item has a submenu.
struct MenuLine
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator, subMenu;
};

// Walks only the top-level items. To check a submenu's contents, callers run linesOf again on
// item.subMenu.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                           item.isSeparator, item.subMenu != nullptr });
    }
    return lines;
}

TEST_F (PresetBarUse, MenuListsFactoryCategoriesThenUserPresets)
{
    // The 14 top-level lines are: header, Init, six category submenus, separator, USER header, the
    // disabled placeholder, separator, Save As and Show Folder. There is no delete line while a
    // factory preset is current.
    auto lines = linesOf (bar->buildMenu());
    ASSERT_EQ (lines.size(), 14u);
    EXPECT_TRUE (lines[0].header);
    EXPECT_EQ (lines[0].text, "FACTORY");
    EXPECT_EQ (lines[1].id, 1);
    EXPECT_EQ (lines[1].text, "Init");
    EXPECT_TRUE (lines[1].ticked);

    const char* categories[] = { "Drums", "Vocals", "Bass", "Instruments", "Mix Bus", "Character" };
    // firstIds holds each category's first item id plus a closing bound of 32, so a category has
    // firstIds[c+1] − firstIds[c] items. For example, Drums has 10 − 2 = 8 items, ids 2 to 9.
    // Since id = index + 1, id 2 shows entries[1].
    const int firstIds[] = { 2, 10, 15, 18, 22, 26, 32 };
    auto menu = bar->buildMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    // Skips the header and Init to reach the first category submenu.
    for (int skip = 0; skip < 2; ++skip)
        it.next();
    for (int c = 0; c < 6; ++c)
    {
        ASSERT_TRUE (it.next());
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, categories[c]);
        ASSERT_NE (item.subMenu, nullptr);
        EXPECT_FALSE (item.isTicked);
        const auto subLines = linesOf (*item.subMenu);
        ASSERT_EQ ((int) subLines.size(), firstIds[c + 1] - firstIds[c]) << categories[c];
        for (size_t i = 0; i < subLines.size(); ++i)
        {
            EXPECT_EQ (subLines[i].id, firstIds[c] + (int) i);
            EXPECT_EQ (subLines[i].text, presets().entries[(size_t) subLines[i].id - 1].name);
        }
    }

    EXPECT_TRUE (lines[8].separator);
    EXPECT_EQ (lines[9].text, "USER");
    EXPECT_EQ (lines[10].id, PresetBar::noUserPresetsId);
    EXPECT_EQ (lines[10].text, "No user presets yet");
    EXPECT_FALSE (lines[10].enabled);
    EXPECT_TRUE (lines[11].separator);
    EXPECT_EQ (lines[12].id, PresetBar::saveAsId);
    EXPECT_EQ (lines[12].text, juce::String::fromUTF8 ("Save Preset As\xe2\x80\xa6"));
    EXPECT_EQ (lines[13].id, PresetBar::showFolderId) << "no delete item for a factory preset";
    EXPECT_EQ (lines[13].text, "Show Preset Folder");
}

TEST_F (PresetBarUse, MenuTicksTheCurrentPresetAndOffersDeleteForUserPresets)
{
    // Entry 11 has id 12, which falls in the Vocals range of 10 to 14. So the Vocals submenu is
    // ticked, and neither Init nor Drums is.
    presets().load (11); // a vocal preset
    auto lines = linesOf (bar->buildMenu());
    EXPECT_FALSE (lines[1].ticked);
    EXPECT_TRUE (lines[3].subMenu);
    EXPECT_EQ (lines[3].text, "Vocals");
    EXPECT_TRUE (lines[3].ticked);
    EXPECT_FALSE (lines[2].ticked);

    // Alpha is saved last, so it is current. User entries sort by name, so Alpha gets id 32 and
    // Zed id 33, after the 31 factory ids.
    saveUserPresets ({ "Zed", "Alpha" });
    lines = linesOf (bar->buildMenu());
    const auto user = std::find_if (lines.begin(), lines.end(), [] (auto& l) { return l.text == "USER"; });
    ASSERT_NE (user, lines.end());
    EXPECT_EQ (user[1].text, "Alpha");
    EXPECT_EQ (user[1].id, 32);
    EXPECT_TRUE (user[1].ticked);
    EXPECT_EQ (user[2].text, "Zed");
    EXPECT_EQ (user[2].id, 33);
    EXPECT_FALSE (user[2].ticked);
    EXPECT_TRUE (user[3].separator);
    EXPECT_EQ (user[4].id, PresetBar::saveAsId);
    EXPECT_EQ (user[5].id, PresetBar::deleteId);
    EXPECT_EQ (user[5].text, "Delete \"Alpha\"");
    EXPECT_EQ (user[6].id, PresetBar::showFolderId);
    // With a user preset current, no category submenu carries a tick.
    for (auto& l : lines)
        EXPECT_TRUE (! l.subMenu || ! l.ticked) << l.text;
}

TEST_F (PresetBarUse, MenuResultsLoadPollOrDoNothing)
{
    bartest::GestureCounter host (*processor);
    presettest::setPlain (*processor, "input_1", 9.0f);
    // Begins is reset to zero, so only the loads below count, not the gesture from setPlain.
    host.begins = 0;

    // Id 0 stands for a dismissed menu. Nothing polls, so the change to input_1 is not shown yet.
    bar->menuResult (0); // dismissed: no poll
    EXPECT_FALSE (bar->shownModified);

    // The placeholder id only polls: the mark appears and the index stays at Init.
    bar->menuResult (PresetBar::noUserPresetsId); // polls only
    EXPECT_TRUE (bar->shownModified);
    EXPECT_EQ (presets().currentIndex, 0);

    // Id 5 loads entry 4 inside a gesture, and the fresh load clears the mark.
    bar->menuResult (5);
    EXPECT_EQ (presets().currentIndex, 4);
    EXPECT_EQ (bar->shownName, presets().entries[4].name);
    EXPECT_FALSE (bar->shownModified);
    EXPECT_GT (host.begins, 0);

    presettest::setPlain (*processor, "input_1", 1.0f);
    bar->menuResult (5); // the ticked item loads again and clears the mark
    EXPECT_FALSE (bar->shownModified);

    // numEntries() + 1 is past the last valid id, so nothing loads and the index stays 4.
    bar->menuResult (numEntries() + 1); // outside the list
    EXPECT_EQ (presets().currentIndex, 4);
}

TEST_F (PresetBarUse, ModifiedMarkUsesTheSnapshotThreshold)
{
    auto& snapshot = presets().snapshot;
    ASSERT_EQ (snapshot.size(), 19u);
    const float now = processor->apvts.getParameter (snapshot[0].first)->getValue();

    // The snapshot holds normalized values. An offset of 0.00009 from the live value leaves the
    // mark off, while 0.00011 sets it, so the threshold lies between the two.
    snapshot[0].second = now + 0.00009f;
    PresetBarTestAccess::poll (*bar);
    EXPECT_FALSE (bar->shownModified);

    snapshot[0].second = now - 0.00011f;
    PresetBarTestAccess::poll (*bar);
    EXPECT_TRUE (bar->shownModified);

    snapshot[0].second = now;
    // A snapshot pair whose parameter id does not exist is skipped instead of setting the mark.
    snapshot.push_back ({ "noSuchParameter", 0.123f });
    PresetBarTestAccess::poll (*bar);
    EXPECT_FALSE (bar->shownModified);

    // Parameters presets do not cover never light the mark.
    for (auto* id : { "power_1", "power_2", "scExternal", "stereoLink", "imageLink" })
        presettest::setPlain (*processor, id, 1.0f - presettest::plain (*processor, id));
    // Each of these five parameters was flipped to 1 − its plain value. None of them is in the
    // snapshot, so the mark stays off.
    PresetBarTestAccess::poll (*bar);
    EXPECT_FALSE (bar->shownModified);
}

TEST_F (PresetBarUse, SaveDialogSavesTheTypedNameOnReturn)
{
    // ratio_1 is changed before the save and must still read 3 afterwards, so saving reads the
    // sound without writing any parameter.
    presettest::setPlain (*processor, "ratio_1", 3.0f);
    bartest::GestureCounter host (*processor);

    bartest::click (*bar, bar->saveZone);
    ASSERT_NE (bar->saveDialog, nullptr);
    EXPECT_EQ (bar->saveDialog->getName(), "Save Preset");
    EXPECT_EQ (bar->saveDialog->getTextEditorContents ("name"), "") << "empty for a factory preset";
    EXPECT_TRUE (bar->saveDialog->isCurrentlyModal());
    EXPECT_TRUE (bar->saveDialog->getTextEditor ("name")->hasKeyboardFocus (false)) << "typing goes to the name at once";

    // The name is trimmed: "  Snare Crack " becomes the file "Snare Crack.vclamp" and entry 32
    // after the 31 factory entries.
    typeAndPress ("  Snare Crack ", juce::KeyPress (juce::KeyPress::returnKey));

    const auto file = presetFolder().getChildFile ("Snare Crack.vclamp");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (currentName(), "Snare Crack");
    EXPECT_EQ (presets().entries.size(), 32u);
    EXPECT_TRUE ((bool) stateProperty ("presetIsUser"));
    EXPECT_EQ (bar->shownName, "Snare Crack");
    EXPECT_EQ (bar->shownCategory, "User");
    EXPECT_FALSE (bar->shownModified);
    EXPECT_EQ (host.begins, 0) << "saving writes no parameter";
    EXPECT_FLOAT_EQ (presettest::plain (*processor, "ratio_1"), 3.0f);

    // Opened again on a user preset, the field starts with its name.
    bartest::click (*bar, bar->saveZone);
    ASSERT_NE (bar->saveDialog, nullptr);
    EXPECT_EQ (bar->saveDialog->getTextEditorContents ("name"), "Snare Crack");
    // Escape with nothing typed closes the reopened dialog without saving again.
    typeAndPress ("", juce::KeyPress (juce::KeyPress::escapeKey), false);
}

TEST_F (PresetBarUse, EscapeAndBlankNamesSaveNothing)
{
    struct Case { const char* typed; int key; };
    // Escape discards typed text, and Return with only spaces or with nothing typed saves nothing.
    // In each case no file appears under the config home and Init stays current.
    for (auto c : { Case { "Kept Out", juce::KeyPress::escapeKey }, Case { "    ", juce::KeyPress::returnKey }, Case { "", juce::KeyPress::returnKey } })
    {
        bartest::click (*bar, bar->saveZone);
        typeAndPress (c.typed, juce::KeyPress (c.key));
        EXPECT_EQ (presettest::filesUnderConfigHome(), juce::StringArray()) << "'" << c.typed << "'";
        EXPECT_EQ (presets().currentIndex, 0);
    }
}

TEST_F (PresetBarUse, DeletingTheCurrentUserPresetKeepsTheSound)
{
    // "Gone" is saved twice. The second save, with attack_2 at 7.5, overwrites it and makes it
    // current, and the later 2.0 then differs from its snapshot.
    saveUserPresets ({ "Keep", "Gone" });
    presettest::setPlain (*processor, "attack_2", 7.5f);
    presets().saveUser ("Gone");
    presettest::setPlain (*processor, "attack_2", 2.0f); // modified against "Gone"
    PresetBarTestAccess::poll (*bar);
    ASSERT_TRUE (bar->shownModified);

    const auto before = presettest::allValues (*processor);
    bartest::GestureCounter host (*processor);
    // Deleting the current user preset removes only its file. It moves the list and state tree to
    // Init without applying Init, so no parameter changes and no gesture runs.
    bar->menuResult (PresetBar::deleteId);

    EXPECT_FALSE (presetFolder().getChildFile ("Gone.vclamp").exists());
    EXPECT_TRUE (presetFolder().getChildFile ("Keep.vclamp").existsAsFile());
    EXPECT_EQ (presets().entries.size(), 32u);
    EXPECT_EQ (presets().currentIndex, 0);
    EXPECT_EQ (stateProperty ("presetName").toString(), "Init");
    EXPECT_FALSE ((bool) stateProperty ("presetIsUser"));
    EXPECT_EQ (presettest::allValues (*processor), before);
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (bar->shownName, "Init");
    EXPECT_EQ (bar->shownCategory, "Init");
    EXPECT_TRUE (bar->shownModified) << "still compared with the deleted preset's snapshot";

    // On a factory preset the delete result does nothing.
    bar->menuResult (PresetBar::deleteId);
    // With Init current, the delete id finds no user preset, so Keep survives.
    EXPECT_TRUE (presetFolder().getChildFile ("Keep.vclamp").existsAsFile());
}

TEST_F (PresetBarUse, FailedDeleteChangesNothing)
{
    saveUserPresets ({ "Stuck" });
    const auto file = presetFolder().getChildFile ("Stuck.vclamp");
    ASSERT_TRUE (file.deleteFile());
    // A folder holding a file now sits at Stuck's path, so deleting it as a file fails. The bar
    // must then keep Stuck current and flagged as a user preset.
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk()); // now a folder that cannot be removed as a file

    bar->menuResult (PresetBar::deleteId);
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (currentName(), "Stuck");
    EXPECT_TRUE ((bool) stateProperty ("presetIsUser"));
}

TEST_F (PresetBarUse, ShowPresetFolderCreatesItAndHandsItToTheFileManager)
{
    // The folder does not exist yet. Showing it creates it first, then hands its full path to
    // openFolder.
    ASSERT_FALSE (presetFolder().exists());
    bar->menuResult (PresetBar::showFolderId);
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (opened, juce::StringArray (presetFolder().getFullPathName()));

    // A file where the folder belongs: the parent is shown instead.
    ASSERT_TRUE (presetFolder().deleteRecursively());
    // A plain file at the folder path cannot be opened as a folder, so the parent directory is
    // handed over instead. The file is removed at the end.
    ASSERT_TRUE (presetFolder().replaceWithText ("not a folder"));
    opened.clear();
    bar->menuResult (PresetBar::showFolderId);
    EXPECT_EQ (opened, juce::StringArray (presetFolder().getParentDirectory().getFullPathName()));
    ASSERT_TRUE (presetFolder().deleteFile());
}

TEST_F (PresetBarUse, SaveAsFromTheMenuOpensTheDialog)
{
    // The Save As id opens the same dialog as the save zone.
    bar->menuResult (PresetBar::saveAsId);
    ASSERT_NE (bar->saveDialog, nullptr);
    typeAndPress ("From Menu", juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (presetFolder().getChildFile ("From Menu.vclamp").existsAsFile());
}

TEST_F (PresetBarUse, ClosingTheBarWithTheDialogOpenIsSafe)
{
    bartest::click (*bar, bar->saveZone);
    ASSERT_NE (bar->saveDialog, nullptr);
    bar->saveDialog->getTextEditor ("name")->setText ("Never Saved");
    // Destroying the bar with the dialog open must take the dialog off the modal stack. The
    // dispatch loop then gives any late callback its chance, and still no file may appear.
    bar.reset();

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (presettest::filesUnderConfigHome(), juce::StringArray());
    makeBar();
}

TEST_F (PresetBarUse, ReopeningTheDialogLeavesOnlyTheNewOne)
{
    bar->menuResult (PresetBar::saveAsId);
    bar->menuResult (PresetBar::saveAsId); // the first dialog is replaced
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_NE (bar->saveDialog, nullptr) << "the replaced dialog's late callback must not close its successor";
    typeAndPress ("Second", juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (presetFolder().getChildFile ("Second.vclamp").existsAsFile());
}

// The folder command's own launcher, with a stand-in for xdg-open that only
// records what it was given: the path arrives as one argument, untouched by
// any shell.
TEST_F (PresetBarUse, FolderIsHandedToTheViewerAsOneArgumentWithoutAShell)
{
    // Scratch directory under the temp folder. Its destructor removes it with all its contents
    // when the test leaves, including an early ASSERT return.
    struct ScratchFolder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("vornclamp-viewer", {}, false);
        ~ScratchFolder() { dir.deleteRecursively (false); }
    } scratch;
    const auto tools = scratch.dir.getChildFile ("bin");
    const auto record = scratch.dir.getChildFile ("xdg-open-args.txt");
    ASSERT_TRUE (tools.createDirectory().wasOk());
    const auto fake = tools.getChildFile ("xdg-open");
    // The script writes the argument count and then each argument on its own line to a .tmp file,
    // then renames that file over the record. The record therefore appears only once it is
    // complete, and the wait below never reads a partial file.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".tmp\"\n"
                                       "mv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Prepending the tools folder makes a PATH search for xdg-open find the script first. PATH is
    // restored right after the wait.
    setenv ("PATH", (tools.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Marker file in the working directory, deleted beforehand. It would exist afterwards only if
    // a shell had run the touch inside the folder name.
    const auto cwdMarker = juce::File::getCurrentWorkingDirectory().getChildFile ("vornclamp-pwned");
    cwdMarker.deleteFile();
    // The user folder path contains command substitution, quotes and backticks, yet it must arrive
    // byte for byte as a single argument.
    presets().userFolder = presettest::configHome().getChildFile ("Vornwell").getChildFile ("odd $(touch vornclamp-pwned) \"q\" `id` 'x'").getChildFile ("Presets");

    makeBar (false); // with the bar's own launcher
    bar->menuResult (PresetBar::showFolderId);
    EXPECT_TRUE (bartest::pumpUntil ([&] { return record.existsAsFile(); }));
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    // "1" is the argument count, followed by the full path as the only argument.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + presets().userFolder.getFullPathName() + "\n");
    EXPECT_FALSE (cwdMarker.exists());
    EXPECT_TRUE (presets().userFolder.isDirectory());

    // Finished viewers are reaped by the poll.
    EXPECT_TRUE (bartest::pumpUntil ([&] { PresetBarTestAccess::poll (*bar); return PresetBarTestAccess::viewersRunning (*bar) == 0; }));
}
} // namespace
