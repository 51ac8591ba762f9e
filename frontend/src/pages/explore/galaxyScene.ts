// The galaxy's three.js scene, kept out of React: one point cloud with
// per-point colour and size, the hover and selection markers, category labels
// and orbit controls. The component hands it flat arrays and asks it for
// screen projections.
import {
  AmbientLight,
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Clock,
  Color,
  DataTexture,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  NormalBlending,
  PerspectiveCamera,
  Points,
  RGBAFormat,
  Scene,
  ShaderMaterial,
  SphereGeometry,
  Sprite,
  SpriteMaterial,
  type Texture,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { project, type Projection } from './galaxyMath';
import type { GalaxyRenderer } from './renderer';

const FOV = 55;
const SPRITE_PX = 64;

/** The sprite's alpha at a distance from its centre (0 centre, 1 edge): 1 → 0.85 at half → 0. */
export function spriteAlpha(r: number): number {
  if (r >= 1) return 0;
  return r < 0.5 ? 1 - 0.3 * r : 0.85 * (1 - (r - 0.5) / 0.5);
}

function spriteTexture(): Texture {
  const data = new Uint8Array(SPRITE_PX * SPRITE_PX * 4);
  const c = (SPRITE_PX - 1) / 2;
  for (let y = 0; y < SPRITE_PX; y++) {
    for (let x = 0; x < SPRITE_PX; x++) {
      const i = (y * SPRITE_PX + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = 255;
      data[i + 3] = Math.round(spriteAlpha(Math.hypot(x - c, y - c) / (SPRITE_PX / 2)) * 255);
    }
  }
  const t = new DataTexture(data, SPRITE_PX, SPRITE_PX, RGBAFormat);
  t.needsUpdate = true;
  return t;
}

const vertexShader = `
attribute float size;
varying vec3 vColor;
uniform float scale;
void main() {
  vColor = color;
  vec4 mv = modelViewMatrix * vec4(position, 1.0);
  gl_PointSize = size * scale / -mv.z;
  gl_Position = projectionMatrix * mv;
}`;

const fragmentShader = `
uniform sampler2D map;
varying vec3 vColor;
void main() {
  vec4 t = texture2D(map, gl_PointCoord);
  if (t.a < 0.2) discard;
  gl_FragColor = vec4(vColor * t.rgb, t.a);
}`;

export interface CategoryLabel {
  text: string;
  color: string;
  position: [number, number, number];
}

function labelSprite(l: CategoryLabel): Sprite | null {
  const canvas = document.createElement('canvas');
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d');
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  const font = 'bold 28px Roboto, sans-serif';
  ctx.font = font;
  const w = Math.ceil(ctx.measureText(l.text).width) + 24;
  canvas.width = w;
  canvas.height = 44;
  ctx.font = font;
  ctx.fillStyle = 'rgba(12,12,16,0.85)';
  ctx.fillRect(0, 0, w, 44);
  ctx.fillStyle = l.color;
  ctx.textBaseline = 'middle';
  ctx.fillText(l.text, 12, 23);
  const texture = new CanvasTexture(canvas);
  const sprite = new Sprite(new SpriteMaterial({ map: texture, depthWrite: false, transparent: true }));
  sprite.scale.set((w / 44) * 3, 3, 1);
  sprite.position.set(l.position[0], l.position[1] + 6, l.position[2]);
  return sprite;
}

export class GalaxyScene {
  readonly camera = new PerspectiveCamera(FOV, 1, 0.1, 2000);
  private readonly scene = new Scene();
  private readonly controls: OrbitControls;
  private readonly texture = spriteTexture();
  private readonly geometry = new BufferGeometry();
  private readonly material: ShaderMaterial;
  private readonly hover = new Mesh(new SphereGeometry(1.1, 12, 8), new MeshBasicMaterial({ color: 0xffffff, wireframe: true }));
  private readonly selected = new Mesh(new SphereGeometry(1.6, 14, 10), new MeshBasicMaterial({ color: 0x7c9cff, wireframe: true }));
  private labels: Sprite[] = [];
  private positions: Float32Array = new Float32Array(0);
  private sizes: Float32Array = new Float32Array(0);
  private readonly clock = new Clock();
  private frame = 0;
  private width = 1;
  private height = 1;
  private readonly resize?: ResizeObserver;

  constructor(
    private readonly container: HTMLElement,
    private readonly renderer: GalaxyRenderer,
  ) {
    this.scene.background = new Color('#0c0c10');
    this.scene.add(new AmbientLight(0xffffff, 0.6));
    this.camera.position.set(0, 0, 90);
    renderer.setPixelRatio(Math.min(2, Math.max(1, window.devicePixelRatio || 1)));
    container.appendChild(renderer.domElement);
    this.controls = new OrbitControls(this.camera, renderer.domElement);
    this.controls.enableDamping = true;
    this.controls.dampingFactor = 0.08;
    this.controls.rotateSpeed = 0.6;
    this.controls.zoomSpeed = 0.9;
    this.material = new ShaderMaterial({
      uniforms: { map: { value: this.texture }, scale: { value: 1 } },
      vertexShader,
      fragmentShader,
      vertexColors: true,
      transparent: true,
      depthWrite: false,
      blending: NormalBlending,
    });
    this.scene.add(new Points(this.geometry, this.material));
    this.hover.visible = false;
    this.selected.visible = false;
    this.scene.add(this.hover, this.selected);
    this.fit();
    if (typeof ResizeObserver !== 'undefined') {
      this.resize = new ResizeObserver(() => this.fit());
      this.resize.observe(container);
    }
    const loop = () => {
      this.frame = requestAnimationFrame(loop);
      this.draw();
    };
    this.frame = requestAnimationFrame(loop);
  }

  private fit() {
    this.width = Math.max(1, this.container.clientWidth);
    this.height = Math.max(1, this.container.clientHeight);
    this.camera.aspect = this.width / this.height;
    this.camera.updateProjectionMatrix();
    this.renderer.setSize(this.width, this.height);
    const ratio = Math.min(2, Math.max(1, window.devicePixelRatio || 1));
    this.material.uniforms.scale.value = this.pixelsPerUnit() * ratio;
  }

  /** Screen pixels per world unit at distance 1 from the camera. */
  private pixelsPerUnit(): number {
    return this.height / (2 * Math.tan((FOV * Math.PI) / 360));
  }

  private draw() {
    this.controls.update();
    if (this.selected.visible) this.selected.scale.setScalar(1 + 0.15 * Math.sin(4 * this.clock.getElapsedTime()));
    this.renderer.render(this.scene, this.camera);
  }

  /** Replaces the cloud; the three arrays hold one entry (or triple) per point. */
  setPoints(positions: Float32Array, colors: Float32Array, sizes: Float32Array) {
    this.positions = positions;
    this.sizes = sizes;
    this.geometry.setAttribute('position', new BufferAttribute(positions, 3));
    this.geometry.setAttribute('color', new BufferAttribute(colors, 3));
    this.geometry.setAttribute('size', new BufferAttribute(sizes, 1));
    this.geometry.computeBoundingSphere();
  }

  setLabels(labels: readonly CategoryLabel[]) {
    for (const s of this.labels) {
      this.scene.remove(s);
      s.material.map?.dispose();
      s.material.dispose();
    }
    this.labels = labels.map(labelSprite).filter((s): s is Sprite => s !== null);
    for (const s of this.labels) this.scene.add(s);
  }

  private mark(m: Mesh, index: number) {
    m.visible = index >= 0 && index * 3 < this.positions.length;
    if (m.visible) m.position.set(this.positions[index * 3], this.positions[index * 3 + 1], this.positions[index * 3 + 2]);
  }

  setHovered(index: number) {
    this.mark(this.hover, index);
  }

  setSelected(index: number) {
    this.mark(this.selected, index);
  }

  setOrbit(enabled: boolean) {
    this.controls.enabled = enabled;
  }

  /** The points on the screen as the camera sees them now. */
  project(): Projection {
    this.camera.updateMatrixWorld();
    const m = new Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse);
    return project(this.positions, m.elements, this.width, this.height);
  }

  /** The drawn radius in pixels of point i at clip depth w (at least 4 px, to be easy to hit). */
  pickRadius(i: number, w: number): number {
    return Math.max(4, ((this.sizes[i] ?? 0) * this.pixelsPerUnit()) / Math.max(w, 1e-6) / 2);
  }

  dispose() {
    cancelAnimationFrame(this.frame);
    this.resize?.disconnect();
    this.controls.dispose();
    this.setLabels([]);
    this.geometry.dispose();
    this.material.dispose();
    this.texture.dispose();
    for (const m of [this.hover, this.selected]) {
      m.geometry.dispose();
      (m.material as MeshBasicMaterial).dispose();
    }
    this.renderer.dispose();
    this.renderer.domElement.remove();
  }
}
