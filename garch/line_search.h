// A one-dimensional minimiser driven by its caller: it asks for the value at
// a step, is fed that value, and asks for the next step. It first expands a
// bracket from the steps 0 and 10 by the golden ratio, then closes in on the
// minimum by parabolic steps with golden-section fallbacks.
#pragma once

namespace kedo::garch {

class LineSearch {
public:
    static constexpr double expansion = 1.61803;
    static constexpr double golden_section = 0.38197;

    // tolerance: the relative tolerance tau of the final spread of steps.
    explicit LineSearch(double tolerance);

    // The step whose value is wanted next.
    double requested() const { return x_; }
    // Takes the value at requested() and chooses the next step.
    void feed(double f);
    bool done() const { return done_; }
    bool bracketing() const { return phase_ == Phase::expanding; }
    int parabolic_steps() const { return steps_; }

private:
    enum class Phase { expanding, parabolic };
    void next_point();

    double tau_;
    double a_ = 0.0, b_ = 10.0, c_ = 0.0;
    double fa_ = 0.0, fb_ = 0.0, fc_ = 0.0;
    double x_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, x3_ = 0.0;
    int steps_ = 0;
    int fed_ = 0;  // values taken in the expanding phase, capped at 2
    Phase phase_ = Phase::expanding;
    bool parabolic_ = true;  // the last step was parabolic
    bool done_ = false;
};

}  // namespace kedo::garch
