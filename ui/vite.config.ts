// Build of the Kestrin DB interface: one index page, one script and one style
// sheet, written to build/ui/. The same files are served by the preview server
// for the browser, embedded into the desktop shell, and used as an extension
// page, so every address in the page is relative (base './').
import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { defineConfig } from 'vite';

/** The interface sources (this folder). */
export const uiRoot = fileURLToPath(new URL('.', import.meta.url));
/** Where the built interface goes: build/ui at the top of the repository. */
export const uiOutDir = fileURLToPath(new URL('../build/ui', import.meta.url));

export default defineConfig({
  root: uiRoot,
  base: './',
  // The project's own public assets (logo, favicon) are copied from ui/public.
  publicDir: 'public',
  plugins: [preact()],
  clearScreen: false,
  build: {
    outDir: uiOutDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    // One style sheet for the whole page, not one per chunk.
    cssCodeSplit: false,
    // Keep the sources out of the build: the desktop shell embeds every file.
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        // The code editor is loaded when a view with an editor is first shown, and its GraphQL part when
        // the console is: two chunks beside the first page's script.
        codeSplitting: {
          groups: [
            { name: 'editor', test: /node_modules[\\/](@codemirror|@lezer|style-mod|w3c-keyname|crelt)[\\/]|ui[\\/]editor[\\/](editor_view|json_language|json_failure)/ },
            { name: 'graphql', test: /node_modules[\\/](graphql|graphql-language-service|cm6-graphql|vscode-languageserver-types|debounce-promise)[\\/]|graphql_language/ },
          ],
        },
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css'))
            ? 'assets/index-[hash].css'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  preview: {
    host: '127.0.0.1',
  },
});
