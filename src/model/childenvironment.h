#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The environment a child process of ours (the headless browser, the image detector) is started
// with: only what a program needs to run, find its files, reach the network through the user's
// proxy, show a window and speak the user's language. Everything else stays with us, above all
// the supplier keys and account values that the secrets store takes from the environment.
// `extra`: further names this child needs, each passed on when set.
QProcessEnvironment childProcessEnvironment(const QStringList& extra = {});
