/*
 * Draws a progress bar that lets increases climb in timed steps and asks for a repaint only when
 * the picture would differ. `target` is the value asked for, `shown` the value reached so far and
 * `drawn` the look last requested. setProgress either jumps or starts the timer, whose callback
 * moves `shown` up to `target`; both ways end in Show, which compares the looks.
 */
#include "updater/ProgressView.h"

#include "updater/UpdaterLookAndFeel.h"

#include <algorithm>

namespace Telvora::Updater {

namespace {
// How fast an increase is shown, and the step of that catch-up: the toolkit's
// ProgressBar figures.
const double kCatchUpPerMs = 0.0008;
const int kCatchUpStepMs = 30;

bool IsFraction(double value)
{
    return value >= 0.0 && value <= 1.0;
}

// A value read in turn by screen readers, as the toolkit's bar offers it.
class ProgressValue : public juce::AccessibilityRangedNumericValueInterface
{
public:
    explicit ProgressValue(const ProgressView& view) : view(view) {}
    bool isReadOnly() const override { return true; }
    double getCurrentValue() const override { return view.getShownProgress(); }
    void setValue(double) override {}
    AccessibleValueRange getRange() const override { return {{0.0, 1.0}, 0.001}; }

private:
    const ProgressView& view;
};
} // namespace

ProgressView::ProgressView()
{
    setOpaque(false);
}

ProgressView::~ProgressView()
{
    stopTimer();
}

void ProgressView::setProgress(double value)
{
    target = value;
    // An increase within the bar is shown step by step, unless the steps would
    // all look alike or the first step reaches it anyway.
    const bool increase = IsFraction(shown) && value > shown && value < 1.0;
    // The threshold is 0.0008 * 30 = 0.024: from 0.50, a value of 0.52 is shown at once, while
    // 0.60 is approached in steps.
    if (increase && value - shown > kCatchUpPerMs * kCatchUpStepMs && !(LookOf(value) == LookOf(shown))) {
        // While the timer runs only `target` moves; resetting `lastStep` would lose the time since
        // the last tick.
        if (!isTimerRunning()) {
            lastStep = juce::Time::getMillisecondCounter();
            startTimer(kCatchUpStepMs);
        }
        return;
    }
    // Decreases, 1.0, NaN and values outside the bar end up here and are shown immediately.
    stopTimer();
    Show(value);
}

void ProgressView::timerCallback()
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // The step follows the measured time, so a late tick moves further. The unsigned difference
    // stays right when the counter wraps.
    const double step = kCatchUpPerMs * static_cast<double>(now - lastStep);
    lastStep = now;
    const double next = std::min(shown + step, target);
    if (next >= target)
        stopTimer();
    Show(next);
}

void ProgressView::Show(double value)
{
    shown = value;
    const Look look = LookOf(value);
    if (look == drawn)
        return;
    drawn = look;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}

ProgressView::Look ProgressView::LookOf(double value) const
{
    Look look;
    const double fraction = value > 1.0 ? 1.0 : (value > 0.0 ? value : 0.0);
    look.filledWidth = static_cast<int>(getWidth() * fraction);
    if (IsFraction(value))
        look.text << juce::roundToInt(value * 100.0) << '%';
    return look;
}

void ProgressView::resized()
{
    // The filled width depends on the component's width; without this, Show would compare against
    // a look of the old size.
    drawn = LookOf(shown);
}

void ProgressView::paint(juce::Graphics& g)
{
    DrawFlatProgressBar(g, findColour(juce::ProgressBar::backgroundColourId),
                        findColour(juce::ProgressBar::foregroundColourId), getWidth(), getHeight(), shown,
                        LookOf(shown).text);
}

std::unique_ptr<juce::AccessibilityHandler> ProgressView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<ProgressValue>(*this)});
}

} // namespace Telvora::Updater
