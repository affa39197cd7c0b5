#include "host/command_line.h"

#include <algorithm>
#include <cctype>

namespace host {

bool CommandLine::has(const std::string& option) const {
    return values.count(option) != 0 ||
           std::find(switches.begin(), switches.end(), option) != switches.end();
}

const std::string* CommandLine::value(const std::string& option) const {
    const auto found = values.find(option);
    return found == values.end() ? nullptr : &found->second;
}

namespace {

const OptionDefinition* findOption(const std::vector<OptionDefinition>& options,
                                   const std::string& name) {
    for (const OptionDefinition& option : options)
        if (name == option.name) return &option;
    return nullptr;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& arguments,
                      const std::vector<OptionDefinition>& options, CommandLine* out,
                      std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            out->operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::string value;
        bool valueGiven = false;
        const size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            valueGiven = true;
        } else if (argument[1] != '-' && argument.size() > 2) {
            name = argument.substr(0, 2);  // "-j4"
            value = argument.substr(2);
            valueGiven = true;
        }
        const OptionDefinition* known = findOption(options, name);
        if (known == nullptr) {
            *error = "unknown option " + name;
            return false;
        }
        if (!known->takesValue) {
            if (valueGiven) {
                *error = "option " + name + " takes no value";
                return false;
            }
            out->switches.push_back(name);
            continue;
        }
        if (!valueGiven) {
            if (i + 1 >= arguments.size()) {
                *error = "option " + name + " needs a value";
                return false;
            }
            value = arguments[++i];
        }
        if (out->values.count(name) != 0) {
            *error = "option " + name + " is given twice";
            return false;
        }
        out->values[name] = value;
    }
    return true;
}

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty() || text.size() > 12) return false;
    int64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace host
