/*
 * Draws the preset strip and turns clicks on it into PresetManager calls. The strip holds a title,
 * previous and next arrows, a name pill with category and modified dot, and a SAVE button. resized
 * derives every hit zone from the scale s = height/54, and both paint and zoneAt read those zones.
 * The mouse handlers track a hover zone and a pressed zone, so a click acts only when pressed and
 * released over the same zone. A 100 ms timer copies the current entry's name and category,
 * compares the parameters with the manager's snapshot to set the modified dot, and reaps finished
 * folder-viewer processes. The menu and save dialog are asynchronous and call back through
 * SafePointers.
 */
#include "presets/PresetBar.h"
#include "presets/PanelStyle.h"

#include <algorithm>
#include <cmath>

namespace vorn
{
namespace
{
// A parameter whose normalised value differs from the snapshot by more than this counts as
// modified; smaller gaps are treated as rounding.
constexpr float modifiedThreshold = 1.0e-4f;
constexpr int pollIntervalMs = 100;
// While this many viewer processes are still running, further requests to show the folder are
// ignored until the timer reaps one.
constexpr size_t maxFolderViewers = 4;

// State properties rewritten when the current user preset is deleted.
const juce::Identifier presetNameId ("presetName");
const juce::Identifier presetIsUserId ("presetIsUser");

// A rectangle shrunk by half a pixel on every side, for crisp 1 px outlines.
juce::Rectangle<float> reducedByHalf (juce::Rectangle<float> r)
{
    // Moving the edges half a pixel inward centres a 1 px stroke on pixel centres. The size is
    // clamped at zero for tiny rectangles.
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
             juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

float textWidth (const juce::Font& f, const juce::String& text)
{
    return juce::GlyphArrangement::getStringBounds (f, text).getWidth();
}

// All fonts scale with s; at a strip height of 54, s is 1 and the sizes are as written.
juce::Font titleFont (float s) { return font (12.5f * s, true, 0.3f); }
juce::Font categoryFont (float s) { return font (12.5f * s, true, 0.18f); }
juce::Font nameFont (float s) { return font (19.0f * s, false, 0.02f); }
juce::Font saveFont (float s) { return font (13.5f * s, true, 0.22f); }
} // namespace

PresetBar::PresetBar (PresetManager& manager) : presets (manager)
{
    // On Linux and BSD each viewer is kept in folderViewers so its ChildProcess object outlives
    // this call. Only a process that started is kept, and the timer erases it once it stops
    // running.
    openFolder = [this] (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Started directly, without a shell, so that nothing in the path is
        // ever interpreted; the viewer is not waited for.
        if (folderViewers.size() >= maxFolderViewers)
            return;

        auto viewer = std::make_unique<juce::ChildProcess>();
        // The stream flags of 0 mean none of the child's output is read.
        if (viewer->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            folderViewers.push_back (std::move (viewer));
       #else
        folder.startAsProcess();
       #endif
    };

    setSize (2800, 70);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Reading the manager once before the timer starts lets the first paint show the current name
    // instead of empty text.
    timerCallback();
    startTimer (pollIntervalMs);
}

PresetBar::~PresetBar()
{
    // Stopping the timer first means no poll can run while members are being destroyed.
    stopTimer();

    // The dialog's callback, should it still arrive, finds the bar gone.
    if (saveDialog != nullptr)
        saveDialog->exitModalState (0);
}

void PresetBar::setLeftChip (juce::Component* chip, std::function<int (int)> widthFor)
{
    // The chip is not owned; widthFor maps the pill height t to the chip width. A null chip
    // removes the chip, and the title then gains a suffix in paint.
    leftChip = chip;
    leftChipWidth = std::move (widthFor);
    if (leftChip != nullptr)
        addAndMakeVisible (leftChip);
    // Re-laying out immediately places the new chip without waiting for a size change.
    resized();
}

void PresetBar::setRightChip (juce::Component* chip, std::function<int (int)> widthFor)
{
    rightChip = chip;
    rightChipWidth = std::move (widthFor);
    if (rightChip != nullptr)
        addAndMakeVisible (rightChip);
    resized();
}

//==============================================================================
void PresetBar::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // Every size is written for a 54 px strip and scaled by s. At H = 54: t = 38, the pill is 400
    // wide, each arrow is 44 by 42, and the SAVE button is 100 by 34.
    const float s = (float) H / 54.0f;
    const auto R = [] (float v) { return juce::roundToInt (v); };

    // t is the height of the pill and of both chips.
    const int t = H - R (16.0f * s);

    const int pillWidth = R (400.0f * s);
    nameZone = { W / 2 - pillWidth / 2, H / 2 - t / 2, pillWidth, t };

    const int aw = R (44.0f * s);
    const int ah = H - R (12.0f * s);
    const int arrowY = H / 2 - ah / 2;
    const int g = R (30.0f * s);
    // Each arrow is centred g beyond its edge of the pill; the pill itself stays centred in the
    // strip.
    prevZone = { nameZone.getX() - g - aw / 2, arrowY, aw, ah };
    nextZone = { nameZone.getRight() + g - aw / 2, arrowY, aw, ah };

    const int sw = R (100.0f * s);
    const int sh = H - R (20.0f * s);
    // The SAVE button's centre lies 72s past the right edge of the next-arrow zone.
    saveZone = { nextZone.getX() + aw + R (72.0f * s) - sw / 2, H / 2 - sh / 2, sw, sh };

    // Half of the 16s taken from the height, so chips sit vertically level with the pill (up to
    // rounding).
    const int chipY = R (16.0f * s) / 2;

    if (leftChip != nullptr)
    {
        const int width = leftChipWidth ? leftChipWidth (t) : 6 * t;
        const float titleWidth = textWidth (titleFont (s), presets.productName.toUpperCase());
        // The title is drawn from x = 40s and is as wide as its measured text, so the left chip
        // starts 26s after the title ends.
        leftChip->setBounds (R (26.0f * s + (40.0f * s + titleWidth)), chipY, width, t);
    }

    if (rightChip != nullptr)
    {
        const int width = rightChipWidth ? rightChipWidth (t) : 6 * t;
        // The right chip keeps a 26s margin from the right edge.
        rightChip->setBounds (W - R (26.0f * s) - width, chipY, width, t);
    }
}

//==============================================================================
void PresetBar::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float s = H / 54.0f;

    // Background, top highlight and bottom band.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222d38), 0.0f, 0.0f,
                                             juce::Colour (0xff121920), 0.0f, H, false));
    g.fillRect (0.0f, 0.0f, W, H);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0.0f, 0.0f, W, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    // A dark band 2s tall along the bottom edge.
    g.fillRect (0.0f, H - 2.0f * s, W, 2.0f * s);

    drawArrow (g, prevZone, true, hoverZone == prevArrow, pressedZone == prevArrow);
    drawArrow (g, nextZone, false, hoverZone == nextArrow, pressedZone == nextArrow);

    // Name pill: body, top shade, outline.
    const auto pill = nameZone.toFloat();
    // A corner radius of half the height gives the pill fully rounded ends.
    const float pillCorner = pill.getHeight() * 0.5f;
    g.setColour (juce::Colour (0xff0b1015));
    g.fillRoundedRectangle (pill, pillCorner);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0.0f, pill.getY(),
                                             juce::Colours::transparentBlack, 0.0f, pill.getY() + 8.0f * s, false));
    g.fillRoundedRectangle (pill, pillCorner);
    g.setColour (hoverZone == namePill ? accent.withAlpha (0.75f) : line);
    g.drawRoundedRectangle (reducedByHalf (pill), pillCorner, 1.2f * s);

    // Pill contents, taken from the inner area left to right, then the
    // triangle from the right; the name gets what is left.
    juce::Rectangle<float> inner (pill.getX() + 24.0f * s, pill.getY(),
                                  juce::jmax (0.0f, pill.getWidth() - 48.0f * s), pill.getHeight());
    const float pillCentreY = pill.getCentreY();

    const auto catFont = categoryFont (s);
    const auto category = shownCategory.toUpperCase();
    g.setFont (catFont);
    g.setColour (accent);
    const auto categorySlot = inner.removeFromLeft (textWidth (catFont, category) + 4.0f * s);
    g.drawText (category, categorySlot, juce::Justification::centredLeft, false);

    // A 24s gap follows the category; the separator, s wide and 42% of the pill's height, is
    // centred 12s past the category slot, in the middle of that gap.
    inner.removeFromLeft (24.0f * s);
    const float separatorHeight = 0.42f * pill.getHeight();
    g.setColour (line);
    g.fillRect (juce::Rectangle<float> (s, separatorHeight)
                    .withCentre ({ categorySlot.getRight() + 12.0f * s, pillCentreY }));

    // The downward triangle, 10s wide, is centred in a 22s slot at the right end of the inner
    // area.
    const auto triangleSlot = inner.removeFromRight (22.0f * s);
    {
        const float cx = triangleSlot.getCentreX();
        const float cy = pillCentreY;
        juce::Path triangle;
        triangle.addTriangle (cx - 5.0f * s, cy - 2.5f * s, cx + 5.0f * s, cy - 2.5f * s, cx, cy + 3.5f * s);
        g.setColour (hoverZone == namePill ? text : dim);
        g.fillPath (triangle);
    }

    const auto nameArea = inner;
    const auto nmFont = nameFont (s);
    g.setFont (nmFont);
    g.setColour (text);
    // Passing true adds an ellipsis when the name is wider than its area.
    g.drawText (shownName, nameArea, juce::Justification::centredLeft, true);

    if (shownModified)
    {
        // The dot sits 10s after the end of the name but is clamped inside the name area, so a
        // long, ellipsised name still shows it.
        const float dotX = juce::jmin (nameArea.getRight() - 4.0f * s,
                                       nameArea.getX() + textWidth (nmFont, shownName) + 10.0f * s);
        g.setColour (accent);
        g.fillEllipse (juce::Rectangle<float> (6.0f * s, 6.0f * s).withCentre ({ dotX, pillCentreY }));
    }

    // SAVE button in its four states.
    {
        const auto button = saveZone.toFloat();
        const float corner = button.getHeight() * 0.5f;
        const bool hovered = hoverZone == saveButton;
        const bool pressed = pressedZone == saveButton;

        // The pressed fill takes precedence over the hover fill; the outline and label still
        // follow the hovered state alone.
        if (pressed)
        {
            g.setColour (accent.withAlpha (0.25f));
            g.fillRoundedRectangle (button, corner);
        }
        else if (hovered)
        {
            g.setColour (accent.withAlpha (0.12f));
            g.fillRoundedRectangle (button, corner);
        }

        g.setColour (accent.withAlpha (hovered ? 0.95f : 0.6f));
        g.drawRoundedRectangle (reducedByHalf (button), corner, 1.2f * s);

        g.setFont (saveFont (s));
        g.setColour (hovered ? text : accent);
        g.drawText ("SAVE", button, juce::Justification::centred, false);
    }

    // Title; without a chip after it, it says what the strip is.
    auto title = presets.productName.toUpperCase();
    // The suffix is added only when no left chip follows the title.
    if (leftChip == nullptr)
        title << juce::String::fromUTF8 ("  \xc2\xb7  PRESETS");
    g.setFont (titleFont (s));
    g.setColour (dim.withAlpha (0.8f));
    // The title runs from 40s to 20s short of the previous arrow and is ellipsised if it does not
    // fit.
    g.drawText (title, juce::Rectangle<float> (40.0f * s, 0.0f, juce::jmax (0.0f, (float) prevZone.getX() - 60.0f * s), H),
                juce::Justification::centredLeft, true);
}

void PresetBar::drawArrow (juce::Graphics& g, juce::Rectangle<int> zone, bool pointsLeft, bool hovered, bool pressed) const
{
    const float s = (float) getHeight() / 54.0f;
    const float cx = (float) zone.getX() + (float) zone.getWidth() / 2.0f;
    // A pressed arrow is drawn one scale unit lower.
    const float cy = (float) zone.getY() + (float) zone.getHeight() / 2.0f + (pressed ? s : 0.0f);

    if (hovered)
    {
        g.setColour (accent.withAlpha (0.1f));
        g.fillEllipse (juce::Rectangle<float> (36.0f * s, 36.0f * s).withCentre ({ cx, cy }));
    }

    // The chevron is 2v = 16s tall with a half-width u of 4.4s. tipSide flips it, so a
    // left-pointing tip sits at cx - u.
    const float v = 8.0f * s;
    const float u = 0.55f * v;
    const float tipSide = pointsLeft ? -1.0f : 1.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - tipSide * u, cy - v);
    chevron.lineTo (cx + tipSide * u, cy);
    chevron.lineTo (cx - tipSide * u, cy + v);

    g.setColour (hovered ? text : dim);
    g.strokePath (chevron, juce::PathStrokeType (2.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
int PresetBar::zoneAt (const juce::MouseEvent& e) const
{
    // Positions outside all four zones give noZone.
    const auto p = e.getPosition();
    if (prevZone.contains (p)) return prevArrow;
    if (nameZone.contains (p)) return namePill;
    if (saveZone.contains (p)) return saveButton;
    if (nextZone.contains (p)) return nextArrow;
    return noZone;
}

void PresetBar::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the pointer moves into a different zone.
    const int z = zoneAt (e);
    if (z != hoverZone)
    {
        hoverZone = z;
        repaint();
    }
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hoverZone = noZone;
    repaint();
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    // Only the press is recorded here; the action waits for mouseUp.
    pressedZone = zoneAt (e);
    repaint();
}

void PresetBar::mouseUp (const juce::MouseEvent& e)
{
    const int z = zoneAt (e);
    const int p = pressedZone;
    pressedZone = noZone;

    // The action runs only when the release lands in the zone that was pressed, so dragging off a
    // control cancels it.
    if (z != noZone && z == p)
    {
        const int n = (int) presets.entries.size();

        switch (z)
        {
            // Adding n before the modulo keeps the index from going negative: with 31 entries,
            // previous from 0 gives 30, and next from 30 gives 0. With no entries nothing loads.
            case prevArrow: if (n > 0) presets.load ((presets.currentIndex + n - 1) % n); break;
            case namePill:  showMenu(); break;
            case saveButton: showSaveDialog(); break;
            case nextArrow: if (n > 0) presets.load ((presets.currentIndex + 1) % n); break;
            default: break;
        }
    }

    // Refreshing at once shows a newly loaded name without waiting for the next poll.
    timerCallback();
    repaint();
}

//==============================================================================
void PresetBar::timerCallback()
{
    // Drops viewer processes that have exited, which frees room under maxFolderViewers.
    folderViewers.erase (std::remove_if (folderViewers.begin(), folderViewers.end(),
                                         [] (const auto& viewer) { return ! viewer->isRunning(); }),
                         folderViewers.end());

    juce::String name, category;
    // An index outside the entries leaves the name and category empty.
    if (juce::isPositiveAndBelow (presets.currentIndex, (int) presets.entries.size()))
    {
        const auto& e = presets.entries[(size_t) presets.currentIndex];
        name = e.name;
        category = e.category;
    }

    bool modified = false;
    // getValue is normalised, so the snapshot is compared in normalised units. IDs unknown to the
    // state are skipped, and the first difference over the threshold stops the scan.
    for (const auto& [id, stored] : presets.snapshot)
    {
        if (auto* p = presets.apvts.getParameter (id))
        {
            if (std::abs (p->getValue() - stored) > modifiedThreshold)
            {
                modified = true;
                break;
            }
        }
    }

    // Repaints only when something shown has changed.
    if (name == shownName && category == shownCategory && modified == shownModified)
        return;

    shownName = name;
    shownCategory = category;
    shownModified = modified;
    repaint();
}

//==============================================================================
bool PresetBar::currentIsUserPreset() const
{
    return juce::isPositiveAndBelow (presets.currentIndex, (int) presets.entries.size())
           && ! presets.entries[(size_t) presets.currentIndex].isFactory;
}

// Entry items use their entry index plus 1 as the item ID, so a result of 0 still means dismissed
// and menuResult recovers the index with result - 1.
juce::PopupMenu PresetBar::buildMenu() const
{
    const auto& entries = presets.entries;
    const int current = presets.currentIndex;
    const int n = (int) entries.size();

    juce::PopupMenu menu;
    menu.addSectionHeader ("FACTORY");

    // Entry 0 is listed directly under the header; the other factory entries go into category
    // submenus.
    if (n > 0)
        menu.addItem (1, entries[0].name, true, current == 0);

    juce::StringArray categories;
    // Categories are collected in first-seen order with a case-sensitive comparison.
    for (const auto& e : entries)
        if (e.isFactory && e.factoryIndex > 0 && ! categories.contains (e.category, false))
            categories.add (e.category);

    const bool currentIsLaterFactory = juce::isPositiveAndBelow (current, n) && entries[(size_t) current].isFactory
                                       && entries[(size_t) current].factoryIndex > 0;

    for (const auto& category : categories)
    {
        juce::PopupMenu sub;
        for (int i = 0; i < n; ++i)
        {
            const auto& e = entries[(size_t) i];
            if (e.isFactory && e.factoryIndex > 0 && e.category == category)
                sub.addItem (i + 1, e.name, true, i == current);
        }

        // A submenu is ticked when the current preset is one of its items.
        const bool ticked = currentIsLaterFactory && entries[(size_t) current].category == category;
        menu.addSubMenu (category, sub, true, nullptr, ticked);
    }

    menu.addSeparator();
    menu.addSectionHeader ("USER");

    bool anyUser = false;
    for (int i = 0; i < n; ++i)
    {
        if (! entries[(size_t) i].isFactory)
        {
            menu.addItem (i + 1, entries[(size_t) i].name, true, i == current);
            anyUser = true;
        }
    }
    // A disabled placeholder keeps the USER section from looking empty.
    if (! anyUser)
        menu.addItem (noUserPresetsId, "No user presets yet", false, false);

    menu.addSeparator();
    menu.addItem (saveAsId, juce::String::fromUTF8 ("Save Preset As\xe2\x80\xa6"));

    // Deleting is offered only for a user preset; factory presets cannot be deleted from the menu.
    if (currentIsUserPreset())
        menu.addItem (deleteId, "Delete \"" + entries[(size_t) current].name + "\"");

    menu.addItem (showFolderId, "Show Preset Folder");
    return menu;
}

void PresetBar::showMenu()
{
    auto menu = buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (nameZone));

    // If the bar is destroyed before the menu returns, the result is dropped.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PresetBar> (this)] (int result)
    {
        if (safe != nullptr)
            safe->menuResult (result);
    });
}

void PresetBar::menuResult (int result)
{
    // 0 is the result of dismissing the menu.
    if (result == 0)
        return;

    // The named IDs are tested first, and any other positive result is treated as an entry ID.
    if (result == saveAsId)
        showSaveDialog();
    else if (result == deleteId)
        deleteCurrentUserPreset();
    else if (result == showFolderId)
        showPresetFolder();
    else if (result > 0)
        presets.load (result - 1);

    timerCallback();
}

void PresetBar::deleteCurrentUserPreset()
{
    if (! currentIsUserPreset())
        return;

    // If the file cannot be deleted, the entries, selection and state stay as they were.
    if (! presets.entries[(size_t) presets.currentIndex].file.deleteFile())
        return;

    presets.refresh();
    // Only the selection and the stored name properties change; the parameter values are left as
    // they are.
    presets.currentIndex = 0;

    auto state = presets.apvts.state;
    // An empty factory list stores an empty name.
    state.setProperty (presetNameId, presets.factory.empty() ? juce::String() : presets.factory.front().name, nullptr);
    state.setProperty (presetIsUserId, false, nullptr);
}

void PresetBar::showPresetFolder()
{
    const auto folder = presets.userFolder;
    // If the folder still is not a directory after creation, its parent is opened instead; if
    // neither exists, nothing is opened.
    if (! folder.isDirectory())
        folder.createDirectory();

    if (! openFolder)
        return;

    if (folder.isDirectory())
        openFolder (folder);
    else if (folder.getParentDirectory().isDirectory())
        openFolder (folder.getParentDirectory());
}

//==============================================================================
void PresetBar::showSaveDialog()
{
    // An open dialog is closed and destroyed first; its pending callback then fails the identity
    // check below.
    if (saveDialog != nullptr)
    {
        saveDialog->exitModalState (0);
        saveDialog.reset();
    }

    saveDialog = std::make_unique<juce::AlertWindow> ("Save Preset",
                                                      "Name your preset. It is stored with your user presets.",
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->setLookAndFeel (&getLookAndFeel());

    const auto initialText = currentIsUserPreset() ? presets.entries[(size_t) presets.currentIndex].name : juce::String();
    saveDialog->addTextEditor ("name", initialText, "Name");
    if (auto* field = saveDialog->getTextEditor ("name"))
    {
        field->removeColour (juce::TextEditor::outlineColourId); // the look-and-feel's field outline, not the combo box's
        // Limits the typed name to PresetManager::maxPresetNameLength characters.
        field->setInputRestrictions (PresetManager::maxPresetNameLength);
    }
    // The Return key gives result 1 (Save), and Escape gives 0 (Cancel).
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback belongs to this dialog only: a dialog that was replaced
    // must not close its successor.
    juce::Component::SafePointer<juce::AlertWindow> dialog (saveDialog.get());
    // The last argument, false, leaves deletion to saveDialog, which owns the window.
    saveDialog->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safe = juce::Component::SafePointer<PresetBar> (this), dialog] (int result)
                                     {
                                         // The callback acts only if both the bar and this dialog
                                         // still exist and this dialog is still the current one.
                                         if (safe != nullptr && dialog != nullptr && safe->saveDialog.get() == dialog.getComponent())
                                             safe->saveDialogClosed (result);
                                     }),
                                 false);

    // The modal state hands the focus to the dialog's first button (buttons
    // come first in the focus order); the user types the name straight away.
    if (auto* field = saveDialog->getTextEditor ("name"))
        field->grabKeyboardFocus();
}

void PresetBar::saveDialogClosed (int result)
{
    if (saveDialog == nullptr)
        return;

    // Surrounding spaces are trimmed. A cancelled dialog or an empty name saves nothing, but the
    // dialog is released either way.
    const auto name = saveDialog->getTextEditorContents ("name").trim();
    if (result == 1 && name.isNotEmpty())
        presets.saveUser (name);

    saveDialog.reset();
    // Refreshes at once so a newly saved name shows without waiting for the next poll.
    timerCallback();
}

} // namespace vorn
