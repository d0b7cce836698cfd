# Kestrin DB: the two commands.
#   make run    install what is missing, build, and run the workbench
#   make test   install what is missing (with the test tools), build, and run every test

.PHONY: run test

run:
	bash scripts/install-deps.sh
	bash scripts/build.sh --release
	npx tsx scripts/run.ts

test:
	bash scripts/install-deps.sh --test
	bash scripts/build.sh
	bash scripts/test.sh
