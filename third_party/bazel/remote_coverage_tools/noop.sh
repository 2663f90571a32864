#!/bin/sh
# Coverage is not collected in this workspace; see BUILD.
exit 0
