/*
 * Converts between theme words, choices and preferences, builds the state around its worker
 * channel, and marks the state as changed.
 */
#include "app/app.h"

#include <utility>

namespace qb {

ThemeChoice theme_choice_from_text(std::string_view text) {
    switch (theme_preference_from_word(text)) {
        case ThemePreference::Dark:
            return ThemeChoice::Dark;
        case ThemePreference::Light:
            return ThemeChoice::Light;
        case ThemePreference::System:
            break;
    }
    // Reached through the `break` of System, so the function returns a value on every path.
    return ThemeChoice::FromSystem;
}

ThemePreference theme_preference_of(ThemeChoice choice) {
    switch (choice) {
        case ThemeChoice::Light:
            return ThemePreference::Light;
        case ThemeChoice::Dark:
            return ThemePreference::Dark;
        case ThemeChoice::FromSystem:
            break;
    }
    return ThemePreference::System;
}

App::App() : App(worker_channel()) {}

// Takes both ends as one pair, so that sender and receiver come from the same worker_channel()
// call.
App::App(std::pair<WorkerSender, WorkerReceiver> channel)
    : worker_tx(std::move(channel.first)), worker_rx(std::move(channel.second)) {}

void bump(App& app) {
    app.generation += 1;
    app.dirty = true;
}

}  // namespace qb
