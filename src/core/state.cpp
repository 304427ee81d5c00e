/*
 * Writes an interpolator's state as one flat array of doubles and reads it back. DoublesWriter
 * appends a tag and then each field: counts as whole numbers, flags as 0 or 1, names as their
 * index in the state's texts, and sequences as a length followed by the values. DoublesReader
 * checks the tag's bits and then reads from index 1 with a cursor that only advances while values
 * remain. Both keep only the first error, so a later failure never replaces the reason the state
 * was first refused.
 */
#include "state.hpp"

#include <cmath>

#include "format.hpp"

namespace curvanta {

namespace {

// The largest count that every double below it holds exactly.
constexpr double max_count = 9007199254740992.0;  // 2^53

// NaN fails every comparison and infinity fails the upper bound, so neither counts; 2^53 itself is
// accepted.
bool is_count(double v) noexcept {
    return v >= 0 && v <= max_count && v == std::floor(v);
}

// A value in a message: a whole number as one, else as Python writes it.
std::string number_text(double v) {
    // For example, 3.0 prints as "3", while 3.5 or -1.0 go through format_repr.
    return is_count(v) ? std::to_string(static_cast<std::uint64_t>(v)) : format_repr(v);
}

}  // namespace

void DoublesWriter::doubles(std::span<const double> values) {
    // The length goes first, so the reader's vector field knows how many values follow.
    out_.push_back(static_cast<double>(values.size()));
    out_.insert(out_.end(), values.begin(), values.end());
}

void DoublesWriter::field(std::uint64_t value) {
    // Only the first error is kept; the value is still pushed, rounded to a nearby double, and
    // finish then refuses the whole state.
    if (value > static_cast<std::uint64_t>(max_count) && !error_)
        error_ = "the count " + std::to_string(value) + " is beyond 2^53, where doubles skip whole numbers";
    out_.push_back(static_cast<double>(value));
}

void DoublesWriter::field(const std::string& value) {
    const auto at = std::find(texts_.begin(), texts_.end(), value);
    if (at == texts_.end() && !error_) error_ = "'" + value + "' has no code";
    // An unknown name pushes texts_.size(), one past the last code, and records the error.
    out_.push_back(static_cast<double>(at - texts_.begin()));
}

Result<std::vector<double>> DoublesWriter::finish(const char* cls) && {
    if (error_) return CoreError::invalid("no state for " + std::string(cls) + ": " + *error_);
    return std::move(out_);
}

DoublesReader::DoublesReader(std::span<const double> state, double tag, std::vector<std::string> texts)
    : state_(state), texts_(std::move(texts)) {
    if (state.empty()) {
        invalid("the state is empty");
    } else if (std::bit_cast<std::uint64_t>(state[0]) != std::bit_cast<std::uint64_t>(tag)) {
        invalid("its format tag is " + number_text(state[0]) + ", this class's is " + number_text(tag));
    }
}

std::nullopt_t DoublesReader::invalid(const std::string& message) {
    // Returns nullopt so that a function returning an optional can end with return
    // in.invalid(...).
    if (!error_) error_ = message;
    return std::nullopt;
}

CoreError DoublesReader::error(const char* cls) const {
    return CoreError::invalid("invalid state for " + std::string(cls) + ": " + error_.value_or("no error"));
}

bool DoublesReader::done() {
    // next_ counts the tag as value 0, so this holds only when every value has been read.
    if (next_ == state_.size()) return true;
    invalid("it has " + std::to_string(state_.size()) + " values, its fields end after " +
            std::to_string(next_));
    return false;
}

bool DoublesReader::refuse(const std::string& message) {
    invalid(message);
    return false;
}

std::optional<double> DoublesReader::take() {
    if (next_ < state_.size()) return state_[next_++];
    return invalid("it ends after " + std::to_string(state_.size()) + " values, within its fields");
}

bool DoublesReader::field(double& out) {
    const std::optional<double> v = take();
    if (v) out = *v;
    return v.has_value();
}

bool DoublesReader::field(std::uint64_t& out) {
    const std::optional<double> v = take();
    if (!v) return false;
    // next_ - 1 is the index of the value just taken, counting the tag as value 0.
    if (!is_count(*v))
        return refuse("value " + std::to_string(next_ - 1) + " must be a whole number from 0 to 2^53, got " +
                      number_text(*v));
    out = static_cast<std::uint64_t>(*v);
    return true;
}

bool DoublesReader::field(bool& out) {
    const std::optional<double> v = take();
    if (!v) return false;
    // -0.0 compares equal to 0.0, so it reads as false.
    if (*v != 0.0 && *v != 1.0)
        return refuse("value " + std::to_string(next_ - 1) + " must be 0 or 1, got " + number_text(*v));
    out = *v == 1.0;
    return true;
}

bool DoublesReader::field(std::string& out) {
    std::uint64_t code;
    if (!field(code)) return false;
    if (code >= texts_.size())
        return refuse("value " + std::to_string(next_ - 1) + " is no code of a name (0 to " +
                      std::to_string(texts_.size() - 1) + "), got " + std::to_string(code));
    out = texts_[code];
    return true;
}

// A length, then that many values: the length is checked against what is
// left before anything is allocated.
bool DoublesReader::field(std::vector<double>& out) {
    std::uint64_t length;
    if (!field(length)) return false;
    // take advances next_ only while it is below the size, so this subtraction cannot wrap; for
    // example, 10 values with next_ at 4 leave 6, and a length of 7 is refused.
    if (length > state_.size() - next_)
        return refuse("a sequence of " + std::to_string(length) + " values at value " +
                      std::to_string(next_ - 1) + " runs past the state's end");
    out.assign(state_.begin() + static_cast<std::ptrdiff_t>(next_),
               state_.begin() + static_cast<std::ptrdiff_t>(next_ + length));
    next_ += length;
    return true;
}

}  // namespace curvanta
