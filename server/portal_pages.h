// The two pages the server shows in a browser: the privacy policy the registration screen opens,
// and a small home page that the share and banner links point at unless configured otherwise.
// Fixed HTML, no scripts, no outside resources.
#pragma once

#include <string>

namespace zabolin::server {

const std::string& policyPage();
const std::string& homePage();

}  // namespace zabolin::server
