// The one place that parses JSON: nlohmann's event interface, so that only the top-level
// string members are kept and nested values cost nothing to skip.
#include <exception>

#include <nlohmann/json.hpp>

#include "update/update_info.h"

namespace qb {

namespace {

using nlohmann::json;

class TopLevelString : public json::json_sax_t {
  public:
    explicit TopLevelString(std::string_view name) : name_(name) {}

    std::optional<std::string> result() const { return is_object_ ? found_ : std::nullopt; }

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool number_integer(number_integer_t) override { return other_value(); }
    bool number_unsigned(number_unsigned_t) override { return other_value(); }
    bool number_float(number_float_t, const string_t&) override { return other_value(); }
    bool binary(binary_t&) override { return other_value(); }
    bool string(string_t& value) override {
        if (at_member()) found_ = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) is_object_ = true;
        return open();
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override {
        if (depth_ == 1) matching_ = key == name_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // A value that sits directly in the top-level object under the wanted name.
    bool at_member() const { return depth_ == 1 && matching_; }
    // A later member of the same name that is no string takes the earlier one's place.
    bool other_value() {
        if (at_member()) found_.reset();
        return true;
    }

    bool open() {
        other_value();
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::string_view name_;
    std::size_t depth_ = 0;
    bool is_object_ = false;
    bool matching_ = false;
    std::optional<std::string> found_;
};

}  // namespace

std::optional<std::string> json_string_field(std::string_view text, std::string_view name) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    TopLevelString handler(name);
    try {
        // Strict: after the value only JSON white space (space, tab, line feed, carriage
        // return) may follow.
        if (!json::sax_parse(text, &handler, json::input_format_t::json, true)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return handler.result();
}

}  // namespace qb
