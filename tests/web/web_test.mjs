// The browser site in headless Chromium, against the native program: one
// browser for every test (site_session.mjs), the tests by what they check.
import './show_in_page_test.mjs';
import './test_mode_test.mjs';
import './failures_test.mjs';
import './phone_test.mjs';
