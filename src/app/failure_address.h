// Where the last exception was raised, for the last-resort error box.
#pragma once

// The code address of the most recent throw in this program, or null before any.
const void* LastFailureAddress();
