// Entry of the interface: draws the workbench into the page's root element.
import { render } from 'preact';
import { App } from './frame/app.tsx';
import './frame/style.css';

const root = document.getElementById('root');
if (root === null) {
  throw new Error('Kestrin DB: the page has no element with id "root".');
}
render(<App />, root);
