/*
 * Minimises a function it never calls: the caller evaluates it at the requested step, feeds the
 * value back and repeats until done. The first feeds walk three steps a, b, c downhill until the
 * value at c rises, which brackets a minimum. From then on each value narrows the bracket and
 * next_point picks the next trial. Every swap or shift of a step moves its function value with it.
 */
#include "garch/line_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kedo::garch {

LineSearch::LineSearch(double tolerance) : tau_(tolerance) {}

void LineSearch::feed(double f) {
    if (done_) return;
    if (phase_ == Phase::expanding) {
        if (fed_ == 0) {
            fa_ = f;
            x_ = b_;
            fed_ = 1;
            return;
        }
        if (fed_ == 1) {
            fb_ = f;
            // Downhill must run from a to b. With f(0) = 1 and f(10) = 4 the two swap, so a = 10,
            // b = 0 and c = -16.18: the search turns to negative steps.
            if (fb_ > fa_) {
                std::swap(a_, b_);
                std::swap(fa_, fb_);
            }
            c_ = b_ + expansion * (b_ - a_);
            if (fb_ == fa_) {
                // Flat so far: move b out and take its value as the second again.
                b_ = c_;
                x_ = b_;
                return;
            }
            x_ = c_;
            fed_ = 2;
            return;
        }
        fc_ = f;
        if (fc_ > fb_) {
            phase_ = Phase::parabolic;
            // A search towards negative steps ends with a above c; the parabolic phase relies on a
            // < b < c.
            if (a_ > c_) {
                std::swap(a_, c_);
                std::swap(fa_, fc_);
            }
            x_ = b_;
            next_point();
            return;
        }
        a_ = b_;
        fa_ = fb_;
        b_ = c_;
        fb_ = fc_;
        c_ = b_ + expansion * (b_ - a_);
        x_ = c_;
        return;
    }
    if (f > fb_) {
        if (x_ >= b_) {
            c_ = x_;
            fc_ = f;
        } else {
            a_ = x_;
            fa_ = f;
        }
    } else {
        if (x_ >= b_) {
            a_ = b_;
            fa_ = fb_;
        } else {
            c_ = b_;
            fc_ = fb_;
        }
        b_ = x_;
        fb_ = f;
    }
    next_point();
}

void LineSearch::next_point() {
    ++steps_;
    x3_ = x2_;
    x2_ = x1_;
    x1_ = x_;
    // Proportional to the curvature of the parabola through the three points; zero when they lie
    // on a line, which has no vertex.
    const double e = (b_ - a_) * (fb_ - fc_) - (b_ - c_) * (fb_ - fa_);
    double u = 0.0;
    bool use = false;
    if (e != 0.0) {
        u = b_ - ((b_ - a_) * (b_ - a_) * (fb_ - fc_) - (b_ - c_) * (b_ - c_) * (fb_ - fa_)) / (2.0 * e);
        // Written as "inside" so that a step that is not a number is refused too.
        use = u > a_ && u < c_ && !(parabolic_ && steps_ > 2 && std::fabs(u - x1_) > 0.5 * std::fabs(x2_ - x3_));
    }
    if (use) {
        parabolic_ = true;
    } else {
        // Steps into the longer side: with a = 0, b = 10, c = 26.18 the right side wins and u = 10
        // + 0.38197 * 16.18 = 16.18.
        u = c_ - b_ > b_ - a_ ? b_ + golden_section * (c_ - b_) : b_ - golden_section * (b_ - a_);
        parabolic_ = false;
    }
    // Before the third call x3_ still holds its initial zero rather than a real trial. The tau
    // squared term keeps the test reachable when the minimum lies at zero.
    if (steps_ >= 3) {
        const double hi = std::max({u, x1_, x2_, x3_}), lo = std::min({u, x1_, x2_, x3_});
        done_ = std::fabs(u) * tau_ + tau_ * tau_ > hi - lo;
    }
    x_ = u;
}

}  // namespace kedo::garch
