# The HTTP client on libcurl.
list(APPEND ZB_ENGINE_EXTRA http_client.cpp)
