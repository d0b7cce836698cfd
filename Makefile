# Kestrin DB: the two commands.
#   make run    install what is missing (with the real Weaviate server), build, and run the workbench
#               against it (KESTRIN_DB=cluster: a three-node cluster of it; KESTRIN_DB=sandbox: the sandbox)
#   make test   install what is missing (with the test tools), build, and run every test
# and the packages (scripts/package.sh), into build/packages and build/web:
#   make package    the Debian package of the desktop program
#   make extension  the browser extension (zip)
#   make web        the interface as static files for a web server (build/web)

.PHONY: run test package extension web

run:
	bash scripts/install-deps.sh --run
	bash scripts/build.sh --release
	npx tsx scripts/run.ts

test:
	bash scripts/install-deps.sh --test
	bash scripts/build.sh
	bash scripts/test.sh

package:
	bash scripts/install-deps.sh --package
	bash scripts/package.sh deb

extension:
	bash scripts/install-deps.sh --package
	bash scripts/package.sh extension

web:
	bash scripts/install-deps.sh
	bash scripts/package.sh web
