#pragma once
// The application's look and feel: the toolkit's third-generation look, with a
// flat light-blue progress bar that never animates.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Telvora::Updater {

class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    UpdaterLookAndFeel();

    // Background over the whole bar, the clamped fraction in the foreground colour
    // from the left, and the text (if any) centred in the contrasting colour. A
    // negative progress gives an empty bar instead of the animated "busy" bar.
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
};

// The flat bar itself, as drawProgressBar draws it, for components that show
// progress without being a toolkit ProgressBar.
void DrawFlatProgressBar(juce::Graphics& g, juce::Colour background, juce::Colour foreground, int width, int height,
                         double progress, const juce::String& textToShow);

} // namespace Telvora::Updater
