/*
 * Gives progress bars a flat look, a filled rectangle with optional centred text. The toolkit's
 * drawing hook only looks up the bar's colours and hands over to DrawFlatProgressBar. ProgressView
 * calls that function directly, so both kinds of bar are drawn alike.
 */
#include "updater/UpdaterLookAndFeel.h"

namespace Telvora::Updater {

UpdaterLookAndFeel::UpdaterLookAndFeel()
{
    setColour(juce::ProgressBar::foregroundColourId, juce::Colours::lightblue);
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    DrawFlatProgressBar(g, bar.findColour(juce::ProgressBar::backgroundColourId),
                        bar.findColour(juce::ProgressBar::foregroundColourId), width, height, progress, textToShow);
}

void DrawFlatProgressBar(juce::Graphics& g, juce::Colour background, juce::Colour foreground, int width, int height,
                         double progress, const juce::String& textToShow)
{
    g.fillAll(background);

    // Written so that NaN, like zero and negative values, counts as nothing done.
    const double fraction = progress > 1.0 ? 1.0 : (progress > 0.0 ? progress : 0.0);
    g.setColour(foreground);
    // ProgressView::LookOf computes the same truncated width to decide on repaints, so the two
    // must change together.
    g.fillRect(0, 0, static_cast<int>(width * fraction), height);

    if (textToShow.isNotEmpty()) {
        // The text can lie across both the filled and the empty part, so its colour has to stand
        // out from both.
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

} // namespace Telvora::Updater
